/*
 * Feeds JSON texts to the inspection of flag names and values and compares the findings, the
 * accepted flags or the error message with what is expected. Tables of small cases pin down the
 * status given to an entry, against the catalog of one test build or against an empty one. Two
 * larger tests generate objects with many names and use each entry's input position as its value,
 * so that the order of the findings can be compared with a stable sort made here. The last tests
 * cover the limits on nesting and size and the texts that are refused. The random generators have
 * fixed seeds and are local to their tests, so no test depends on another having run.
 */
#include "graphics/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/json_reader.hpp"

namespace {

using namespace kelva;

using kelva::core::Catalog;
using kelva::core::Finding;
using kelva::core::FlagMap;

constexpr std::string_view testBuild = "version-7e57ca7a1060";

// The status cases rely on the options this catalog holds: a change to its flags, values or groups
// changes their expected findings.
const core::Catalog& testCatalog() { return kelva::graphics::buildCatalog(testBuild); }

// One text and its whole expected outcome. The findings are listed in the order they must come
// out, which is by name and not by position in the text; accepted maps a flag name to its value as
// text.
struct Case {
    std::string_view what;
    std::string_view text;
    std::vector<core::Finding> findings;
    core::FlagMap accepted;
};

// The checks on the result and its two optionals come before they are dereferenced. A failed
// ASSERT leaves this helper but not the calling test, so a loop over cases goes on to the next
// one, and the trace tells which case failed.
void expectInspection(const core::Catalog& catalog, const Case& c) {
    SCOPED_TRACE(c.what);
    const auto inspection = kelva::graphics::inspect(catalog, c.text);
    ASSERT_TRUE(inspection.has_value()) << inspection.error().message;
    ASSERT_TRUE(inspection->Findings.has_value());
    ASSERT_TRUE(inspection->Accepted.has_value());
    EXPECT_EQ(*inspection->Findings, c.findings);
    EXPECT_EQ(*inspection->Accepted, c.accepted);
}

// Gives a fixed text on success, so that a text inspected against expectation shows up as a plain
// mismatch of strings instead of an access to an error that is not there.
std::string errorOf(const core::Catalog& catalog, std::string_view text) {
    const auto inspection = kelva::graphics::inspect(catalog, text);
    return inspection ? "(inspected)" : inspection.error().message;
}

TEST(BuildCatalog, ListsOnlyItsBuildsAndGivesTheEmptyCatalogOtherwise) {
    EXPECT_EQ(testCatalog().Options->size(), 8u);
    // An unknown build, an empty name and the test build in upper case get a catalog whose parts
    // are unset, so the lookup is exact and case-sensitive.
    for (std::string_view other : {"", "version-0000", "VERSION-7E57CA7A1060"}) {
        const core::Catalog& empty = kelva::graphics::buildCatalog(other);
        EXPECT_FALSE(empty.Options || empty.Performance || empty.Balanced) << other;
    }
}

TEST(Inspect, EveryStatusAgainstTheTestCatalog) {
    // The cases also fix which rule wins. A null or container is Invalid even for a deprecated
    // flag, and deprecation wins over an unlisted value. Values are compared as written: 6e1 is
    // Invalid although it equals the listed 60, while the string "240" matches like a number. Two
    // verified entries of one group are both in Conflict and neither is accepted; with 7 for the
    // low quality flag that entry is Invalid, claims nothing, and the high quality flag stays
    // Verified.
    const Case cases[] = {
        {"empty object", "{}", {}, {}},
        {"empty object and a newline", " {}\n", {}, {}},
        {"verified number",
         R"({"DFIntTestFrameCap": 60})",
         {{"DFIntTestFrameCap", "60", "Verified"}},
         {{"DFIntTestFrameCap", "60"}}},
        {"a string is compared by its text",
         R"({"DFIntTestFrameCap": "240"})",
         {{"DFIntTestFrameCap", "240", "Verified"}},
         {{"DFIntTestFrameCap", "240"}}},
        {"true and \"true\" alike",
         R"({"FFlagTestLowQuality": true, "FFlagTestHighQuality": "true"})",
         {{"FFlagTestHighQuality", "true", "Conflict"}, {"FFlagTestLowQuality", "true", "Conflict"}},
         {}},
        {"no evidence", R"({"FIntTestAllowedOnly": 1})", {{"FIntTestAllowedOnly", "1", "Allowed"}}, {}},
        {"no permission", R"({"FIntTestNoPermission": 1})", {{"FIntTestNoPermission", "1", "Unverified"}}, {}},
        {"not in the catalog",
         R"({"FFlagSomethingElse": false})",
         {{"FFlagSomethingElse", "false", "Unsupported"}},
         {}},
        {"names match case-sensitively",
         R"({"dfinttestframecap": 60})",
         {{"dfinttestframecap", "60", "Unsupported"}},
         {}},
        {"value not listed", R"({"DFIntTestFrameCap": 61})", {{"DFIntTestFrameCap", "61", "Invalid"}}, {}},
        {"literal compared as written",
         R"({"FIntTestAllowedOnly": 1.0, "FIntTestNoPermission": 1e0, "DFIntTestFrameCap": 6e1})",
         {{"DFIntTestFrameCap", "6e1", "Invalid"},
          {"FIntTestAllowedOnly", "1.0", "Invalid"},
          {"FIntTestNoPermission", "1e0", "Unverified"}},
         {}},
        {"the first of two options decides",
         R"({"DFIntTestFrameCap": 30})",
         {{"DFIntTestFrameCap", "30", "Invalid"}},
         {}},
        {"deprecated decides before the value",
         R"({"FIntTestDeprecated": 1})",
         {{"FIntTestDeprecated", "1", "Deprecated"}},
         {}},
        {"deprecated with an unlisted value",
         R"({"FIntTestDeprecated": 2})",
         {{"FIntTestDeprecated", "2", "Deprecated"}},
         {}},
        {"null, arrays and objects are invalid even when deprecated",
         R"({"FIntTestDeprecated": null, "DFIntTestFrameCap": [60], "FFlagNew": {}})",
         {{"DFIntTestFrameCap", "[60]", "Invalid"},
          {"FFlagNew", "map[]", "Invalid"},
          {"FIntTestDeprecated", "<nil>", "Invalid"}},
         {}},
        {"one verified entry per group",
         R"({"FFlagTestLowQuality": false, "DFIntTestFrameCap": 120})",
         {{"DFIntTestFrameCap", "120", "Verified"}, {"FFlagTestLowQuality", "false", "Verified"}},
         {{"DFIntTestFrameCap", "120"}, {"FFlagTestLowQuality", "false"}}},
        {"an unverified entry claims no group",
         R"({"FFlagTestLowQuality": 7, "FFlagTestHighQuality": true})",
         {{"FFlagTestHighQuality", "true", "Verified"}, {"FFlagTestLowQuality", "7", "Invalid"}},
         {{"FFlagTestHighQuality", "true"}}},
    };
    for (const Case& c : cases) expectInspection(testCatalog(), c);
}

TEST(Inspect, LaterEntriesReMarkEarlierOnes) {
    // The last mark wins. With low, low, high, the second low makes both lows Duplicate, then high
    // turns the first low into a Conflict and the second stays Duplicate. With low, high, low, the
    // first two are in Conflict until the repeated name makes both lows Duplicate, while high
    // keeps its Conflict. An entry marked either way is missing from the accepted flags, even if
    // it was verified when first met.
    const Case cases[] = {
        {"a name twice, both verified",
         R"({"DFIntTestFrameCap": 60, "DFIntTestFrameCap": 120})",
         {{"DFIntTestFrameCap", "60", "Duplicate"}, {"DFIntTestFrameCap", "120", "Duplicate"}},
         {}},
        {"a name three times",
         R"({"X": 1, "DFIntTestFrameCap": 60, "X": null, "X": "3"})",
         {{"DFIntTestFrameCap", "60", "Verified"},
          {"X", "1", "Duplicate"},
          {"X", "<nil>", "Duplicate"},
          {"X", "3", "Duplicate"}},
         {{"DFIntTestFrameCap", "60"}}},
        {"two and three verified entries of a group",
         R"({"FFlagTestLowQuality": true, "FFlagTestHighQuality": true, "FFlagTestMediumQuality": true})",
         {{"FFlagTestHighQuality", "true", "Conflict"},
          {"FFlagTestLowQuality", "true", "Conflict"},
          {"FFlagTestMediumQuality", "true", "Conflict"}},
         {}},
        {"a duplicate re-marked as a conflict",
         R"({"FFlagTestLowQuality": true, "FFlagTestLowQuality": false, "FFlagTestHighQuality": true})",
         {{"FFlagTestHighQuality", "true", "Conflict"},
          {"FFlagTestLowQuality", "true", "Conflict"},
          {"FFlagTestLowQuality", "false", "Duplicate"}},
         {}},
        {"a conflict re-marked as a duplicate",
         R"({"FFlagTestLowQuality": true, "FFlagTestHighQuality": true, "FFlagTestLowQuality": true})",
         {{"FFlagTestHighQuality", "true", "Conflict"},
          {"FFlagTestLowQuality", "true", "Duplicate"},
          {"FFlagTestLowQuality", "true", "Duplicate"}},
         {}},
        {"byte order, duplicates in input order",
         R"({"b": 1, "B": 2, "a": 3, "b": 0, "\u00e9": 4})",
         {{"B", "2", "Unsupported"},
          {"a", "3", "Unsupported"},
          {"b", "1", "Duplicate"},
          {"b", "0", "Duplicate"},
          {"\xC3\xA9", "4", "Unsupported"}},
         {}},
    };
    for (const Case& c : cases) expectInspection(testCatalog(), c);
}

TEST(Inspect, TextFormsWithTheEmptyCatalog) {
    // Without options a plain value is Unverified, where the test catalog would call an unknown
    // name Unsupported. Numbers keep their spelling, strings are decoded, and containers are
    // written with spaces between items and their members sorted by name: {"b": 2, "a": "x"}
    // becomes map[a:x b:2].
    const Case cases[] = {
        {"plain kinds are unverified",
         R"({"n": -0, "d": 1.50, "e": 1e3, "s": "a\"b\\c\u00e9", "t": true, "f": false, "big": 123456789012345678901234567890})",
         {{"big", "123456789012345678901234567890", "Unverified"},
          {"d", "1.50", "Unverified"},
          {"e", "1e3", "Unverified"},
          {"f", "false", "Unverified"},
          {"n", "-0", "Unverified"},
          {"s", "a\"b\\c\xC3\xA9", "Unverified"},
          {"t", "true", "Unverified"}},
         {}},
        {"containers and null are invalid",
         R"({"a": [1, "x", null], "o": {"b": 2, "a": "x"}, "ea": [], "eo": {}, "z": null})",
         {{"a", "[1 x <nil>]", "Invalid"},
          {"ea", "[]", "Invalid"},
          {"eo", "map[]", "Invalid"},
          {"o", "map[a:x b:2]", "Invalid"},
          {"z", "<nil>", "Invalid"}},
         {}},
        {"nested values",
         R"({"v": [{"k": [true, 1.0E+2]}, [[]], {"y": null, "x": {"q": "w"}}]})",
         {{"v", "[map[k:[true 1.0E+2]] [[]] map[x:map[q:w] y:<nil>]]", "Invalid"}},
         {}},
        {"a repeated name", R"({"a": 1, "a": 2})", {{"a", "1", "Duplicate"}, {"a", "2", "Duplicate"}}, {}},
    };
    for (const Case& c : cases) expectInspection(core::Catalog{}, c);
}

// Names that share long prefixes, end at and around every eighth byte, hold zeros and
// bytes outside ASCII, and repeat: the findings follow the byte order of the names, and
// each name's entries stay in input order (their values count up).
TEST(Inspect, FindingsFollowTheByteOrderOfTheNames) {
    const std::vector<std::string> stems = {"", "FFlagDebugGraphicsPrefer", "FFlagDebugGraphicsDisable", "DFInt",
                                            "FIntRenderShadowIntensity"};
    const std::vector<std::string> tails = {"",        "a",        "A",        "\\u0000",   "\\u0000a",
                                            "\\u00ff", "\\u00e9z", "12345678", "123456789", "1234567",
                                            "Vulkan",  "D3D11",    "\\u20ac"};
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(16);
    std::vector<std::string> names;  // as written in the object
    for (int i = 0; i < 6000; ++i) {
        std::string name = stems[random() % stems.size()];
        // Zero to three tails are added. About a quarter of the names get none and are thus one of
        // the five bare stems, which makes sure that there are many duplicates.
        for (std::size_t n = random() % 4; n > 0; --n) name += tails[random() % tails.size()];
        names.push_back(name);
    }
    std::string text = "{";
    // The names go in unquoted by any helper because they are already escaped. The value is the
    // index, so a finding's value tells which entry it came from even when its name is repeated.
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ",\"" : "\"") + names[i] + "\":" + std::to_string(i);
    text += "}";

    const auto inspection = kelva::graphics::inspect(core::Catalog{}, text);
    ASSERT_TRUE(inspection.has_value()) << inspection.error().message;
    std::vector<std::pair<std::string, std::size_t>> expected;  // decoded name and input position
    for (std::size_t i = 0; i < names.size(); ++i)
        expected.emplace_back(kelva::core::json::decodeString("\"" + names[i] + "\"").value(), i);
    // The pairs start in input order and are compared by name alone, so equal names keep that
    // order. Comparison of std::string treats bytes as unsigned, which puts the bytes of non-ASCII
    // characters after ASCII.
    std::ranges::stable_sort(expected, {}, &std::pair<std::string, std::size_t>::first);
    ASSERT_EQ(inspection->Findings->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const core::Finding& finding = (*inspection->Findings)[i];
        // Stops at the first mismatch, since one misplaced entry would shift those after it and
        // report thousands of failures.
        ASSERT_EQ(std::pair(std::string(finding.Key), std::string(finding.Value)),
                  std::pair(expected[i].first, std::to_string(expected[i].second)))
            << i;
    }
    // A name written in order already is only checked, and comes out the same.
    std::string sorted = "{";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) sorted += ',';
        // The expected names are decoded by now and must be escaped again, or their zero bytes
        // would make the text invalid JSON. The values stay the original positions, so the
        // findings can be compared whole with the first result.
        sorted += kelva::core::json::quote(expected[i].first);
        sorted += ':';
        sorted += std::to_string(expected[i].second);
    }
    sorted += "}";
    const auto again = kelva::graphics::inspect(core::Catalog{}, sorted);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again->Findings, *inspection->Findings);
}

// Objects of many shapes and sizes, as made, in order and in reverse order: the findings
// come in the order of a plain stable sort of the names. The shapes lead the sort down
// each of its ways: names that differ in a few bytes past a long shared start, names of a
// few starts, names that vary in every byte, names that end where others go on with
// zeros, and one name over and over.
TEST(Inspect, FindingsFollowAStableSortOfTheNamesForEveryShape) {
    std::mt19937 random(23);
    // Draws from 0 to n - 1; n must not be zero, hence the size + 1 in the shapes that pass a
    // size.
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Whole UTF-8 characters of one to four bytes, so that any sequence of them is valid text. The
    // zero is built by count because a literal would end at it.
    const std::vector<std::string> characters = {
        std::string(1, '\0'), "\x01", "0", "9", "A", "a", "z", "\x7F", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    // The length counts characters, so a name of 11 may take up to 44 bytes.
    const auto awkward = [&](std::size_t length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += characters[below(characters.size())];
        return name;
    };
    const std::vector<std::string> starts = {"FFlag", "DFInt", "FInt", "DFFlag", "FString", "FLog"};
    // Each function makes one name and is given the size of the object. The numbered shapes draw
    // from size + 1 numbers, so that a large object has both different and repeated names; the
    // others ignore the size.
    const std::vector<std::pair<std::string_view, std::function<std::string(std::size_t)>>> shapes = {
        {"numbered past a long shared start",
         [&](std::size_t size) { return "FFlagSomeRatherLongFlagName" + std::to_string(below(size + 1)); }},
        {"a few starts, then numbered",
         [&](std::size_t size) { return starts[below(starts.size())] + "Render" + std::to_string(below(size + 1)); }},
        {"awkward characters throughout", [&](std::size_t) { return awkward(below(12)); }},
        {"awkward characters past a long shared start",
         [&](std::size_t) { return std::string(30, 'x') + awkward(below(4)); }},
        {"starts of each other with zeros", [&](std::size_t) { return std::string("a").append(below(20), '\0'); }},
        {"ends at and around every eighth byte", [&](std::size_t) { return std::string(below(26), 'q') + awkward(1); }},
        {"one name over and over", [](std::size_t) { return std::string("FFlagSame"); }},
    };
    for (const auto& [what, nameOf] : shapes) {
        // Size 0 gives the text {}, which must be inspected successfully and yield an empty list.
        for (const std::size_t size : {0, 1, 2, 15, 16, 17, 255, 256, 3000}) {
            std::vector<std::string> made;
            for (std::size_t i = 0; i < size; ++i) made.push_back(nameOf(size));
            std::vector<std::string> ascending = made;
            std::ranges::sort(ascending);
            const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
            // The three orders hold the same names, but a value is the position within the order
            // at hand, so the expected result is worked out afresh for each.
            for (const auto& [order, names] :
                 {std::pair{"as made", made}, std::pair{"ascending", ascending}, std::pair{"descending", descending}}) {
                SCOPED_TRACE(std::string(what) + ", " + std::to_string(size) + " names " + order);
                std::string text = "{";
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (i > 0) text += ',';
                    text += kelva::core::json::quote(names[i]);
                    text += ':';
                    text += std::to_string(i);
                }
                text += "}";
                const auto inspection = kelva::graphics::inspect(core::Catalog{}, text);
                ASSERT_TRUE(inspection.has_value()) << inspection.error().message;
                // Sorts positions instead of names. For the names b, a, b it becomes 1, 0, 2: the
                // findings must then be a with value 1, b with value 0 and b with value 2.
                std::vector<std::size_t> expected(names.size());
                std::iota(expected.begin(), expected.end(), std::size_t{0});
                std::ranges::stable_sort(expected, {}, [&names](std::size_t i) { return names[i]; });
                ASSERT_EQ(inspection->Findings->size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const core::Finding& finding = (*inspection->Findings)[i];
                    ASSERT_EQ(std::pair(std::string(finding.Key), std::string(finding.Value)),
                              std::pair(names[expected[i]], std::to_string(expected[i])))
                        << i;
                }
            }
        }
    }
}

// The reader refuses deeper nesting; everything it accepts is spelled out without trouble.
TEST(Inspect, TheDeepestValueIsSpelledOut) {
    const std::size_t depth = kelva::core::json::Reader::maxDepth - 1;  // the object itself is one level
    // Serves as both input and expected text, because an empty array is spelled [] and an array
    // around a single item adds no spaces.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    expectInspection(core::Catalog{}, {"deepest", "{\"a\": " + nested + "}", {{"a", nested, "Invalid"}}, {}});
    // One more array around the same value goes past the limit. The column is left out of the
    // comparison.
    const std::string tooDeep = "{\"a\": [" + nested + "]}";
    EXPECT_TRUE(errorOf(core::Catalog{}, tooDeep).starts_with("Invalid JSON at line 1, column"))
        << errorOf(core::Catalog{}, tooDeep);
}

TEST(Inspect, TextsOfUpTo1MiBAreInspected) {
    std::string text = R"({"DFIntTestFrameCap": 60})";
    // Pads with trailing spaces, which are allowed after the object, so the size grows to exactly
    // 1024 * 1024 bytes while the findings stay those of the short text.
    text.resize(1'048'576, ' ');
    expectInspection(testCatalog(),
                     {"exactly 1 MiB", text, {{"DFIntTestFrameCap", "60", "Verified"}}, {{"DFIntTestFrameCap", "60"}}});
    // One byte more is refused, although the content is still valid JSON.
    text += ' ';
    EXPECT_EQ(errorOf(testCatalog(), text), "JSON must be under 1 MiB.");
}

TEST(Inspect, RefusesWhatIsNotOneObject) {
    // White space alone counts as no object, and a byte order mark before the brace is not
    // skipped.
    for (std::string_view text :
         {"", " \n\t", "\xEF\xBB\xBF{}", "[]", "[{}]", "\"{}\"", "60", "true", "null", "}", "x{}"}) {
        EXPECT_EQ(errorOf(core::Catalog{}, text), "Expected a JSON object of flag names and values.") << text;
    }
    // Here a complete object comes first, so the complaint is about what follows it, be it another
    // value, a stray bracket or a comma on the next line.
    for (std::string_view text : {"{}{}", "{} 1", "{}]", "{}}", "{} x", R"({"a": 1} "b")", "{}\n,"}) {
        EXPECT_EQ(errorOf(testCatalog(), text), "Unexpected data after JSON object.") << text;
    }
}

// What goes wrong inside the object is told in the reader's own words.
TEST(Inspect, MalformedObjectsReportTheReadersError) {
    // Each text opens with a brace and so gets past the check for an object; the fault lies
    // further in, such as a missing colon, a trailing comma, a leading zero, a raw control byte or
    // an early end.
    for (std::string_view text :
         {R"({"a" 1})", R"({"a": 1,})", R"({"a": 1 "b": 2})", "{a: 1}", R"({"a": tru})", R"({"a": 1)", R"({"a": 1])",
          "{]", R"({"a": [1})", R"({"a": 01})", R"({"a": "\x"})", R"({"a": 1, "b")", "{\"a\": \"\x01\"}", R"({,})"}) {
        // The expected message comes from reading the same text directly, so the reader's wording
        // can change without an edit here, as long as it keeps the opening words and the final
        // period checked below.
        const auto reader = kelva::core::json::Reader(text).readValue();
        ASSERT_FALSE(reader.has_value()) << text;
        const std::string error = errorOf(core::Catalog{}, text);
        EXPECT_EQ(error, reader.error().message) << text;
        EXPECT_TRUE(error.starts_with("Invalid JSON") && error.ends_with(".")) << error;
    }
}

}  // namespace
