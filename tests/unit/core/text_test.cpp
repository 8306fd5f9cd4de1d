/*
 * Checks three text functions against tables of literal cases: one trims white space at both ends,
 * the other two accept or refuse a whole string by its form.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

using kelva::core::isPlaceID;
using kelva::core::isVersionFolderName;
using kelva::core::trimSpace;

namespace kelva {}
using namespace kelva;

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\fname\n", "name"},
        {"\u00A0name\u3000", "name"},
        {"\u2028\u2029\u202F\u205F\u1680\u0085a b\u2000\u200A", "a b"},
        {"a\u00A0b", "a\u00A0b"},
        {"\u200B", "\u200B"},  // zero-width space is not white space
        {"é ", "é"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::trimSpace(c.in), c.out) << c.in;
}

TEST(Patterns, PlaceIDs) {
    for (std::string_view good : {"1", "9", "1818", "1234567890123456789"}) EXPECT_TRUE(core::isPlaceID(good)) << good;
    // Nineteen digits pass and twenty do not; a leading zero, a sign, a space or a full-width
    // digit is enough for refusal.
    for (std::string_view bad : {"", "0", "01", "12345678901234567890", " 1", "1 ", "1a", "-1", "１"})
        EXPECT_FALSE(core::isPlaceID(bad)) << bad;
}

TEST(Patterns, VersionFolderNames) {
    for (std::string_view good : {"version-0", "version-7e57ca7a1060", "version-ABCdef09"})
        EXPECT_TRUE(core::isVersionFolderName(good)) << good;
    // After the lower-case prefix at least one hex digit must follow, in either case, and nothing
    // else: "1g" and "1 " are refused.
    for (std::string_view bad : {"version-", "version-xyz", "Version-1", "version-1 ", "version-1g", "xversion-1"})
        EXPECT_FALSE(core::isVersionFolderName(bad)) << bad;
}
