#pragma once

// The window host: one top-level window whose whole client area is a web view showing one
// page, with named native functions bound into that page. One interface, one backend per
// platform (WebKitGTK on Linux, WebView2 on Windows); both share the binding glue of
// host/binding.hpp and add only their window and their message transport.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/result.hpp"
#include "platform/platform.hpp"

namespace kelva::host {

struct WindowOptions {
    // Off: the page has no context menu and no developer tools.
    bool debugging = false;
    // The web view's own data and caches live here, created when missing.
    Path userDataFolder;
    std::string title;
    // Outer size at start, in the window system's pixel units.
    int width = 0;
    int height = 0;
    // Placed at ((screen width - width) / 2, (screen height - height) / 2) of the primary
    // screen, halves rounded down.
    bool centred = true;
};

// A function bound into the page. It receives the page's arguments as the text of one JSON
// array and returns the reply text, which resolves the page's promise as a string value,
// or an error, whose text rejects it as a string value.
using NativeFunction = std::function<Result<std::string>(std::string_view arguments)>;

class WindowHost {
public:
    virtual ~WindowHost() = default;
    WindowHost() = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // The smallest outer size the user can drag the window to; the current size stays.
    virtual void setMinimumSize(int width, int height) = 0;

    // Makes `name` a global promise-returning function of every document loaded from now
    // on. Calls reach `function` on the thread that runs the loop, one at a time, in the
    // order the page made them. Fails for a name that is taken or not an identifier.
    virtual Result<void> bind(std::string_view name, NativeFunction function) = 0;

    // Loads `html` as the page, with no address of its own from which anything else could
    // be fetched.
    virtual void setDocument(std::string_view html) = 0;

    // Runs the message loop on the calling thread until the window has been destroyed.
    virtual void run() = 0;

    // Asks the window to close; harmless when it is already gone.
    virtual void destroy() = 0;
};

// Creates, shows and focuses the window with its web view, or returns no window when the
// window or the web view cannot be made. Implemented once per platform backend.
std::unique_ptr<WindowHost> createWindow(const WindowOptions& options);

}  // namespace kelva::host
