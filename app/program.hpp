#pragma once

// Start-up, single instance, window and page document, on the window-host
// interface, so every platform's program is the same code with its own host backend.

#include <functional>
#include <string>
#include <string_view>

#include "app/startup.hpp"
#include "core/result.hpp"
#include "host/window_host.hpp"

namespace kelva::app {

// What a program shows in its window. The product takes the defaults; the window tests
// build the same start-up with a page of their own.
struct Program {
    // The page document for this run's token.
    std::function<std::string(std::string_view token)> document = assembleDocument;
    // Test programs only: wraps `native` before it is bound.
    std::function<host::NativeFunction(host::NativeFunction)> wrapNative;
    // Test programs only: binds more functions after `native`, before the page loads.
    std::function<core::Result<void>(host::WindowHost&)> bindMore;
};

// Starts the program: one copy per logon session, the data folder, the window, the token,
// the bound function and the page, then the window's message loop. A second start brings
// the running copy's window forward and returns 0. Every start-up failure releases what was
// acquired, in reverse order, and returns exit status 0 without showing anything, except a
// missing web view runtime: the host has told the user, and the status is 1. Once the
// window has closed the process ends at once, without waiting for any work still running.
int runProgram(const Program& program);

}  // namespace kelva::app
