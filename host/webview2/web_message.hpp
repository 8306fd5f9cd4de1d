#pragma once

// The WebView2 host's transport, apart from the window so that it is tested in every
// build: the page posts each call as a string web message (window.chrome.webview), the
// host answers it with a script run in the page. WebView2 hands strings over as UTF-16;
// the shared binding glue works on UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "host/binding.hpp"

namespace kelva::host {

// The binding script's transport: the page's web-message channel, taken once when the
// script runs, so nothing the page does later can redirect it.
inline constexpr std::string_view webMessagePost =
    "(function (webview) { return function (message) { webview.postMessage(message); }; })"
    "(window.chrome.webview)";

// UTF-16 to UTF-8; an unpaired surrogate stands for U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// UTF-8 to UTF-16; each byte that starts no valid UTF-8 character stands for U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

// Runs the call that one web message carries and returns the script that settles its
// promise, as ExecuteScript takes it; nothing when the message is not a well-formed call.
std::optional<std::u16string> answerWebMessage(const Bindings& bindings, std::u16string_view message);

}  // namespace kelva::host
