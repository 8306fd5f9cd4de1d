#pragma once

// Which navigations the web view may make: only the one the host starts itself to load its
// document, and that navigation's redirects (which keep its id). Everything else the page
// might start (a link, a form, a script that sets the location, a reload) is cancelled, so
// the window never shows anything but its own page.

#include <cstdint>
#include <optional>

namespace kelva::host::webview2 {

class NavigationGate {
public:
    // The host is about to load its document: the next navigation to start is its own.
    void expectDocument() { expecting_ = true; }

    // Whether the navigation `id` that is starting may go on.
    bool allows(std::uint64_t id, bool redirected) {
        if (expecting_ && !redirected) {
            expecting_ = false;
            own_ = id;
            return true;
        }
        return redirected && own_ == id;
    }

private:
    bool expecting_ = false;
    std::optional<std::uint64_t> own_;
};

}  // namespace kelva::host::webview2
