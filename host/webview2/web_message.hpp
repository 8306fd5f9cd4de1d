#pragma once

// The WebView2 host's transport: the page posts each call as a string web message
// (window.chrome.webview), and the host answers it with a script run in the page.

#include <string_view>

namespace kelva::host {

// The binding script's transport: the page's web-message channel, taken once when the
// script runs, so nothing the page does later can redirect it.
inline constexpr std::string_view webMessagePost =
    "(function (webview) { return function (message) { webview.postMessage(message); }; })"
    "(window.chrome.webview)";

}  // namespace kelva::host
