// The WebView2 host's transport, checked without a window so that it runs in every build.
#include "host/webview2/web_message.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/binding.hpp"

namespace {

TEST(WebMessage, TheBindingScriptPostsOnThePagesWebMessageChannel) {
    const std::string script = kelva::host::bindingScript("native", kelva::host::webMessagePost);
    EXPECT_NE(script.find("var post = " + std::string(kelva::host::webMessagePost) + ";"), std::string::npos);
    EXPECT_NE(script.find("webview.postMessage(message)"), std::string::npos);
    EXPECT_NE(script.find("(window.chrome.webview)"), std::string::npos);
}

}  // namespace
