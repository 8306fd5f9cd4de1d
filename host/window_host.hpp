#pragma once

// The window host: one top-level window whose whole client area is a web view showing one
// page, with named native functions bound into that page. One interface, one backend per
// platform (WebKitGTK on Linux, WebView2 on Windows). Binding is the same for both: the
// shared glue of host/binding.hpp, driven from here; a backend adds only its window and
// its transport (how a script reaches the page, and how the page's messages come back).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/utf.hpp"
#include "host/binding.hpp"

namespace kelva::host {

struct WindowOptions {
    // Off: the page has no context menu and no developer tools.
    bool debugging = false;
    // The web view's own data and caches live here, created when missing.
    core::Path userDataFolder;
    std::string title;
    // Outer size at start, in the window system's pixels at 100 % scaling; a backend on a
    // scaled display makes it larger by the display's scale.
    int width = 0;
    int height = 0;
    // Centred on the primary screen (on Windows, on its work area), halves rounded down.
    bool centred = true;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
    WindowHost() = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // The smallest outer size the user can drag the window to, in the units of the size at
    // start; the current size stays.
    virtual void setMinimumSize(int width, int height) = 0;

    // Makes `name` a global promise-returning function of every document loaded from now
    // on. Calls reach `function` on the thread that runs the loop, one at a time, in the
    // order the page made them. Fails for a name that is taken or not an identifier.
    core::Result<void> bind(std::string_view name, NativeFunction function);

    // Loads `html` as the page, with no address of its own from which anything else could
    // be fetched.
    virtual void setDocument(std::string_view html) = 0;

    // Runs the message loop on the calling thread until the window has been destroyed.
    virtual void run() = 0;

    // Asks the window to close; harmless when it is already gone.
    virtual void destroy() = 0;

protected:
    // The backend's transport. A JavaScript expression for a function that hands one
    // message text to the native side, taken once when the binding script runs.
    virtual std::string_view postExpression() const = 0;
    // Runs `script` at the start of every document loaded from now on, before its own.
    virtual core::Result<void> addDocumentScript(const std::string& script) = 0;
    // Runs `script` in the page.
    virtual void runScript(const std::string& script) = 0;

    // A message the page posted: runs the call it carries to completion and settles its
    // promise. A message that is no call has no promise and is dropped.
    void receive(std::string_view message);

private:
    Bindings bindings_;
};

// Why no window was made.
enum class WindowFailure {
    // The web view's runtime is not installed; the user has been told, and offered its
    // download page.
    runtimeMissing,
    // Anything else; nothing was shown.
    failed,
};

// Creates, shows and focuses the window with its web view, or says why there is none.
// Implemented once per platform backend.
std::expected<std::unique_ptr<WindowHost>, WindowFailure> createWindow(const WindowOptions& options);

}  // namespace kelva::host
