// What the WebView2 host adds to the shared binding glue: the page posts each call as a
// string web message, which arrives as UTF-16, and the host answers with a settling
// script that ExecuteScript takes as UTF-16. No window is involved, so these run in
// every build.

#include "host/webview2/web_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelva;
using namespace kelva::host;

struct TextCase {
    std::u16string utf16;
    std::string utf8;
};

TEST(WebMessage, Utf16AndUtf8CarryEveryCharacterBothWays) {
    const std::vector<TextCase> cases = {
        {u"", ""},
        {u"Invalid document.", "Invalid document."},
        {u"caf\u00e9 \u20ac \u00b7", "caf\xC3\xA9 \xE2\x82\xAC \xC2\xB7"},
        {u"\U0001F3AE \u65e5\u672c", "\xF0\x9F\x8E\xAE \xE6\x97\xA5\xE6\x9C\xAC"},
        {u"\u2028\u2029", "\xE2\x80\xA8\xE2\x80\xA9"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [utf16, utf8] : cases) {
        EXPECT_EQ(utf8FromUtf16(utf16), utf8) << utf8;
        EXPECT_EQ(utf16FromUtf8(utf8), utf16) << utf8;
    }
}

TEST(WebMessage, BrokenTextBecomesReplacementCharacters) {
    const std::u16string loneHigh{u'a', char16_t(0xD83D), u'b'};
    const std::u16string loneLow{char16_t(0xDE00)};
    const std::u16string reversed{char16_t(0xDE00), char16_t(0xD83D)};
    EXPECT_EQ(utf8FromUtf16(loneHigh), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8FromUtf16(loneLow), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8FromUtf16(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // One replacement per byte that starts no valid character, as the JSON writer does.
    EXPECT_EQ(utf16FromUtf8("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf16FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(WebMessage, TheBindingScriptPostsOnThePagesWebMessageChannel) {
    const std::string script = bindingScript("native", webMessagePost);
    EXPECT_NE(script.find("var post = " + std::string(webMessagePost) + ";"), std::string::npos);
    EXPECT_NE(script.find("webview.postMessage(message)"), std::string::npos);
    EXPECT_NE(script.find("(window.chrome.webview)"), std::string::npos);
}

TEST(WebMessage, CallsArriveAsUtf8AndSettleWithTheExactTexts) {
    Bindings bindings;
    std::vector<std::string> seen;
    ASSERT_TRUE(bindings.add("native", [&seen](std::string_view arguments) -> Result<std::string> {
        seen.emplace_back(arguments);
        if (arguments.find("bad") != std::string_view::npos) return fail("Invalid document.");
        return std::string("{\"Name\":\"caf\xC3\xA9 \\\"A\\\"\"}");
    }));

    EXPECT_EQ(answerWebMessage(bindings, u"{\"id\":1,\"name\":\"native\",\"args\":[\"tok\",{\"Text\":\"caf\u00e9 \U0001F3AE\"}]}"),
              u"window.__kelva_settle(1,true,\"{\\\"Name\\\":\\\"caf\\u00e9 \\\\\\\"A\\\\\\\"\\\"}\");");
    EXPECT_EQ(answerWebMessage(bindings, u"{\"id\":9007199254740991,\"name\":\"native\",\"args\":[\"bad\",{}]}"),
              u"window.__kelva_settle(9007199254740991,false,\"Invalid document.\");");
    EXPECT_EQ(answerWebMessage(bindings, u"{\"id\":3,\"name\":\"other\",\"args\":[]}"),
              u"window.__kelva_settle(3,false,\"The page called a function that is not bound.\");");
    // A message that is not a call has no promise to settle, and runs nothing.
    for (const std::u16string message : {u"", u"\"native\"", u"{\"id\":4,\"name\":\"native\"}"})
        EXPECT_EQ(answerWebMessage(bindings, message), std::nullopt);

    EXPECT_EQ(seen, (std::vector<std::string>{"[\"tok\",{\"Text\":\"caf\xC3\xA9 \xF0\x9F\x8E\xAE\"}]", "[\"bad\",{}]"}));
}

}  // namespace
