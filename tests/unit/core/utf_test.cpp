// The program's one home of UTF-8 and UTF-16: what the web view and Windows hand over as
// UTF-16 reaches the core as UTF-8 and back unchanged, and broken text of either kind
// becomes replacement characters, one per broken unit or byte.
#include "core/utf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelva::core::utf16FromUtf8;
using kelva::core::utf8FromUtf16;

struct TextCase {
    std::u16string utf16;
    std::string utf8;
};

TEST(Utf, Utf16AndUtf8CarryEveryCharacterBothWays) {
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

TEST(Utf, BrokenTextBecomesReplacementCharacters) {
    const std::u16string loneHigh{u'a', char16_t(0xD83D), u'b'};
    const std::u16string loneLow{char16_t(0xDE00)};
    const std::u16string reversed{char16_t(0xDE00), char16_t(0xD83D)};
    EXPECT_EQ(utf8FromUtf16(loneHigh),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8FromUtf16(loneLow), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8FromUtf16(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // One replacement per byte that starts no valid character, as the JSON writer does.
    EXPECT_EQ(utf16FromUtf8("a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf16FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(Utf, PathsKeepTheirUtf8BytesOnEverySystem) {
    const std::string name = "Kelvadrome \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9";
    EXPECT_EQ(kelva::core::utf8(kelva::core::pathFromUtf8(name)), name);
}

TEST(Utf, ValidCharacterLengths) {
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"\x7f", 1},
        {"\xC2\x80", 2},
        {"\xDF\xBF", 2},
        {"\xC1\xBF", 0},
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\xBF", 0},
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},
        {"\xEF\xBF\xBF", 3},
        {"\xF0\x90\x80\x80", 4},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},
        {"\xE2\x82", 0},
        {"\xE2\x82x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelva::core::validUtf8Length(c.text), c.length) << ::testing::PrintToString(c.text);
}

}  // namespace
