/*
 * Holds the JSON writer and reader of the program's records to exact texts, exact error sentences
 * and each other. Small builders make sample states, which are encoded compactly, indented or
 * escaped for use inside a string, and then decoded again to see that nothing changed. Where the
 * fast code works in blocks, slow one-character-at-a-time functions in the tests state the rules,
 * and generated texts move each special piece across the block borders. The random samples start
 * from fixed seeds, so a failure can be repeated. The decoding tests also fix how null, missing,
 * repeated and unknown members are treated, and at which line and column a fault is reported.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/json_reader.hpp"
#include "tests/unit/support.hpp"

using kelva::core::Comparison;
using kelva::core::FlagMap;
using kelva::core::Flags;
using kelva::core::Game;
using kelva::core::Profile;
using kelva::core::State;
using kelva::core::json::Layout;
using kelva::core::json::Reader;
using kelva::core::json::TokenKind;
using kelva::core::json::ValueKind;

namespace json = kelva::core::json;

namespace {

using namespace kelva;

// One profile with an empty but present Custom map, and no run pending. Several expected texts are
// tied to this state, so a change here has to be made in them too.
core::State defaultState() {
    core::State state;
    state.Active = "Personal";
    state.Profiles = std::vector<core::Profile>{{"Personal", "Default", core::FlagMap{}}};
    // emplace() makes the optional hold an empty list, which is written as []. Left unset, Games
    // and History would be written as null instead.
    state.Games.emplace();
    state.History.emplace();
    return state;
}

// The fields are filled by position: several neighbours are strings, so reordering the record
// would still compile and quietly move the values. 143.5, 60, 0.25 and 42 are exact in binary, so
// comparing runs after a round trip raises no question of rounding.
kelva::core::Run measuredRun() {
    kelva::core::Run run{
        "920587237", "Spawn, 60 s", "version-0123abc", "Balanced", "2025-01-02T03:04:05+01:00", {143.5, 60, 0.25}, 42};
    return run;
}

// A state with something in each member, for round trips. It also mixes present and absent
// optionals: one profile has no Custom map, and run B has no Ping while run A has one.
core::State fullState() {
    core::State state = defaultState();
    state.SettingsBuild = "version-0123abc";
    state.Profiles->push_back(
        {"Quiet <night> & \"more\"", "Custom", core::FlagMap{{"FIntX", "1"}, {"DFFlagY", "True"}}});
    state.Profiles->push_back({"No custom", "Default", std::nullopt});
    state.Games->push_back({"Tower", "920587237", "Personal"});
    kelva::core::Run b = measuredRun();
    b.Preset = "Default";
    b.Ping = std::nullopt;
    state.History->push_back({measuredRun(), b, true});
    state.Pending = measuredRun();
    return state;
}

std::string compact(const core::State& state) {
    // A failed encoding is recorded with its message and then replaced by an empty text, so the
    // calling test goes on to its own comparison. GoogleTest evaluates the streamed message just
    // when the check fails, which matters because error() may not be asked of a result that holds
    // a value.
    const auto text = core::json::encode(state, Layout::compact);
    EXPECT_TRUE(text.has_value()) << text.error().message;
    return text.value_or("");
}

std::string indented(const core::State& state) {
    const auto text = core::json::encode(state, Layout::indented);
    EXPECT_TRUE(text.has_value()) << text.error().message;
    return text.value_or("");
}

// How a number is written, seen through the one optional number of a State.
std::string numberText(double number) {
    // The number must be finite. For any other the encoding fails, compact() returns an empty
    // text, and the search below finds nothing, so that substr() throws.
    core::State state;
    state.Pending = kelva::core::Run{};
    state.Pending->Ping = number;
    const std::string text = compact(state);
    // The 7 is the length of "Ping": with its quotation marks and colon. Ping is the last member
    // of Pending and Pending the last of the state, so two closing braces follow the number. From
    // a text that ends in "Ping":42}} this cuts out 42.
    const auto start = text.find("\"Ping\":") + 7;
    return text.substr(start, text.size() - 2 - start);
}

std::string errorOf(const kelva::core::Result<core::State>& decoded) {
    // "(decoded)" equals none of the expected sentences, so a text that is wrongly accepted shows
    // up as a readable mismatch instead of an access to a missing error.
    return decoded ? "(decoded)" : decoded.error().message;
}

bool isSentence(const std::string& text) { return text.starts_with("Invalid JSON") && text.ends_with("."); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Encoding

TEST(EncodeState, DefaultStateCompact) {
    EXPECT_EQ(
        compact(defaultState()),
        R"({"SettingsBuild":"","Active":"Personal","Profiles":[{"Name":"Personal","Preset":"Default","Custom":{}}],)"
        R"("Games":[],"History":[],"Pending":null})");
}

TEST(EncodeState, DefaultStateIndented) { EXPECT_EQ(indented(defaultState()), kelva::testing::defaultStateBytes); }

TEST(EncodeState, NestedRecordsIndented) {
    core::State state;
    // The flags are given with b before a, and the expected text has them sorted.
    state.Profiles = std::vector<core::Profile>{{"P", "Custom", core::FlagMap{{"b", "2"}, {"a", "1"}}}};
    state.History = std::vector<core::Comparison>{};
    state.Pending = kelva::core::Run{"1", "", "", "", "", {60, 0, 0}, std::nullopt};
    // Each level adds two spaces, a space follows the colon, and there is no line break at the
    // end. An empty list stays on one line as [], and Games, which was not set, is null.
    EXPECT_EQ(indented(state),
              "{\n"
              "  \"SettingsBuild\": \"\",\n"
              "  \"Active\": \"\",\n"
              "  \"Profiles\": [\n"
              "    {\n"
              "      \"Name\": \"P\",\n"
              "      \"Preset\": \"Custom\",\n"
              "      \"Custom\": {\n"
              "        \"a\": \"1\",\n"
              "        \"b\": \"2\"\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"Games\": null,\n"
              "  \"History\": [],\n"
              "  \"Pending\": {\n"
              "    \"Game\": \"1\",\n"
              "    \"Scenario\": \"\",\n"
              "    \"Build\": \"\",\n"
              "    \"Preset\": \"\",\n"
              "    \"Date\": \"\",\n"
              "    \"Stats\": {\n"
              "      \"FPS\": 60,\n"
              "      \"Low\": 0,\n"
              "      \"Seconds\": 0\n"
              "    },\n"
              "    \"Ping\": null\n"
              "  }\n"
              "}");
}

// Absent and empty mean different things to the reader of the text, so they must not collapse into
// one form: a present but empty map or list gives {} or [], and an absent one gives null.
TEST(EncodeState, AbsentAndEmptyCollectionsDiffer) {
    core::State state;
    state.Profiles = std::vector<core::Profile>{{"a", "Default", core::FlagMap{}}, {"b", "Default", std::nullopt}};
    state.Games = std::vector<core::Game>{};
    EXPECT_EQ(compact(state),
              R"({"SettingsBuild":"","Active":"","Profiles":[{"Name":"a","Preset":"Default","Custom":{}},)"
              R"({"Name":"b","Preset":"Default","Custom":null}],"Games":[],"History":null,"Pending":null})");
}

TEST(EncodeFlags, KeysInByteOrderBothLayouts) {
    // Byte order puts capitals first: B is 0x42, a is 0x61 and b is 0x62. An order that ignores
    // letter case would give a, B, b or a, b, B instead.
    const core::Flags flags = core::FlagMap{{"b", "1"}, {"B", "2"}, {"a", "3"}};
    EXPECT_EQ(core::json::encode(flags, Layout::compact).value(), R"({"B":"2","a":"3","b":"1"})");
    EXPECT_EQ(core::json::encode(flags, Layout::indented).value(),
              "{\n  \"B\": \"2\",\n  \"a\": \"3\",\n  \"b\": \"1\"\n}");
}

TEST(EncodeFlags, AbsentIsNullAndEmptyIsBraces) {
    // An empty map has no lines to indent, so both layouts must give the same two characters.
    for (const Layout layout : {Layout::compact, Layout::indented}) {
        EXPECT_EQ(core::json::encode(core::Flags{}, layout).value(), "null");
        EXPECT_EQ(core::json::encode(core::Flags{core::FlagMap{}}, layout).value(), "{}");
    }
}

TEST(EncodeStatus, EveryFieldInOrderWithoutTheFolder) {
    kelva::core::Status status;
    // The last value is a path that appears nowhere in the expected text. Since the whole encoding
    // is compared, writing the folder would fail the test. 4294967295 is the largest 32-bit
    // unsigned number and would turn negative if it were handled as a signed one.
    status.Player = {"version-ab", true, false, true, 4294967295u, "/secret/folder"};
    status.Catalog.Options =
        std::vector<kelva::core::Option>{{"K", "L", "G", "P", "E", std::nullopt, true},
                                         {"K2", "", "", "", "", std::vector<std::string>{"1", "x"}, false}};
    status.Catalog.Balanced = core::FlagMap{};
    // Given in one order and expected in another: the names are written sorted, Balanced, Default,
    // Performance.
    status.Available = {{"Performance", false}, {"Default", true}, {"Balanced", false}};
    status.Tool = true;
    status.Launched = kelva::core::Run{"1", "", "b", "Default", "", {}, std::nullopt};
    status.Capturing = true;
    status.Elapsed = -5;
    status.Failure = "PresentMon stopped.";
    EXPECT_EQ(
        core::json::encode(status, Layout::compact).value(),
        R"({"Player":{"Build":"version-ab","Running":true,"External":false,"Uncertain":true,"PID":4294967295},)"
        R"("Catalog":{"Options":[{"Key":"K","Label":"L","Group":"G","Permission":"P","Evidence":"E","Values":null,)"
        R"("Deprecated":true},{"Key":"K2","Label":"","Group":"","Permission":"","Evidence":"","Values":["1","x"],)"
        R"("Deprecated":false}],"Performance":null,"Balanced":{}},)"
        R"("Available":{"Balanced":false,"Default":true,"Performance":false},"Tool":true,)"
        R"("Launched":{"Game":"1","Scenario":"","Build":"b","Preset":"Default","Date":"",)"
        R"("Stats":{"FPS":0,"Low":0,"Seconds":0},"Ping":null},"Result":null,"Capturing":true,"Elapsed":-5,)"
        R"("Failure":"PresentMon stopped."})");
}

TEST(EncodeStatus, ElapsedKeepsEveryDigit) {
    kelva::core::Status status;
    // The smallest 64-bit integer has no positive counterpart in its type, so a writer that
    // negates first and then prints the digits would overflow. It also needs all 19 digits, more
    // than a double's shortest form would keep.
    status.Elapsed = std::numeric_limits<std::int64_t>::min();
    EXPECT_NE(core::json::encode(status, Layout::compact).value().find(R"("Elapsed":-9223372036854775808,)"),
              std::string::npos);
}

TEST(EncodeInspection, FindingsAndAccepted) {
    kelva::core::Inspection inspection;
    // The value <nil> shows that the HTML escapes apply to texts in any record, not just to names.
    // In the empty inspection both collections are absent, hence null.
    inspection.Findings = std::vector<kelva::core::Finding>{{"A", "1", "Verified"}, {"b", "<nil>", "Invalid"}};
    inspection.Accepted = core::FlagMap{{"A", "1"}};
    EXPECT_EQ(core::json::encode(inspection, Layout::compact).value(),
              R"({"Findings":[{"Key":"A","Value":"1","Status":"Verified"},)"
              R"({"Key":"b","Value":"\u003cnil\u003e","Status":"Invalid"}],"Accepted":{"A":"1"}})");
    EXPECT_EQ(core::json::encode(kelva::core::Inspection{}, Layout::indented).value(),
              "{\n  \"Findings\": null,\n  \"Accepted\": null\n}");
}

// A compact encoding escaped as the inside of a string literal afterwards.
std::string escapedAfterwards(std::string_view encoded) {
    // quote() puts one quotation mark at each end, so dropping the first and last character leaves
    // just the escaped inside. The result is the slow, two-step answer that encodeEscaped() is
    // compared with.
    const std::string quoted = core::json::quote(encoded);
    return quoted.substr(1, quoted.size() - 2);
}

// Written escaped in one pass, every kind of reply reads as its compact encoding escaped
// afterwards, with the texts in it escaped twice.
TEST(EncodeEscaped, AgreesWithEscapingTheCompactEncoding) {
    kelva::core::Inspection inspection;
    inspection.Findings = std::vector<kelva::core::Finding>{{"A\"b\\c", "<nil> & \u2028 \xff \n", "Verified"},
                                                            {"é", "[1 x \"y\"]", "Invalid"}};
    inspection.Accepted = core::FlagMap{{"A\"", "1\t"}};
    kelva::core::Status status;
    status.Failure = "a \"quoted\" \\ failure\x01";
    status.Elapsed = -5;
    // Taking any type lets one check serve inspections, statuses, states and flags alike.
    const auto agree = [](const auto& value) {
        const std::string escaped = core::json::encodeEscaped(value).value();
        EXPECT_EQ(escaped, escapedAfterwards(core::json::encode(value, Layout::compact).value()));
        // Put between quotation marks, the escaped form is a complete string literal. Decoding it
        // takes off the outer layer alone and must give back the compact encoding, whose own
        // escapes are still in place.
        EXPECT_EQ(core::json::decodeString("\"" + escaped + "\"").value(),
                  core::json::encode(value, Layout::compact).value());
    };
    agree(inspection);
    agree(kelva::core::Inspection{});
    agree(status);
    agree(fullState());
    agree(core::Flags{core::FlagMap{{"<b>", "</b>"}}});
    agree(core::Flags{});
}

TEST(EncodeText, Escapes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain text / with slash", R"("plain text / with slash")"},
        {"\"quoted\" back\\slash", R"("\"quoted\" back\\slash")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"<b> & </b>", R"("\u003cb\u003e \u0026 \u003c/b\u003e")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"é€😀\uFFFD", "\"é€😀\uFFFD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(core::json::quote(c.in), c.out) << c.in;
}

TEST(EncodeText, EachByteOfBrokenUtf8BecomesOneReplacement) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\xff"
         "b",
         R"("a\ufffdb")"},
        {"\x80", R"("\ufffd")"},
        {"\xC0\x80", R"("\ufffd\ufffd")"},                      // overlong NUL
        {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},            // overlong '/'
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate U+D800
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
        {"\xE2\x82", R"("\ufffd\ufffd")"},                      // cut short
        {"\xF0\x9F\x98"
         "x",
         R"("\ufffd\ufffd\ufffdx")"},
        {"\xE2\x80"
         "\xE2\x80\xA8",
         R"("\ufffd\ufffd\u2028")"},
        {"\xC3\xA9\xC3", "\"\xC3\xA9\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(core::json::quote(c.in), c.out) << c.out;
}

// Pieces of every kind that the writer and the reader treat apart.
std::vector<std::string> piecesOfEveryKind() {
    // The list has characters that need an escape, valid ones of one to four bytes, the line and
    // paragraph separators, and broken sequences. Two entries are themselves JSON or runs of
    // quotation marks and backslashes, where escapes stand close together. The zero byte is built
    // by count, since a string made from "\0" would be empty.
    return {"\"",
            "\\",
            R"({"Key":"a\"b\\c","Status":"Duplicate"})",
            R"(""\\""\"\\"\\\\"""")",
            "<",
            ">",
            "&",
            "\n",
            "\t",
            std::string(1, '\0'),
            "\x01",
            "\x1f",
            "\x7f",
            "/",
            "\xC3\xA9",
            "\xE2\x82\xAC",
            "\xF0\x9F\x98\x80",
            "\xE2\x80\xA8",
            "\xE2\x80\xA9",
            "\xFF",
            "\xE2\x82",
            "\xC0\x80"};
}

// Texts built from pieces of every kind, at every position around the blocks the writer
// and the reader work in, plus a fixed random sample of longer mixes.
std::vector<std::string> textsOfEveryKind() {
    const std::vector<std::string> pieces = piecesOfEveryKind();
    std::vector<std::string> texts;
    // With 0 to 34 letters before it, a piece starts at each offset across two blocks of 16 bytes
    // and a little beyond. The lengths after it make the text end right behind the piece, just
    // short of a block, on its border or just past it.
    for (const std::string& piece : pieces)
        for (std::size_t before = 0; before <= 34; ++before)
            for (const std::size_t after : {0, 1, 7, 15, 16, 17})
                texts.push_back(std::string(before, 'x') + piece + std::string(after, 'y'));
    // The constant seed gives the same sample on each run. A text has 0 to 39 parts, so the empty
    // text can occur too; about one part in three is a special piece, and the others are runs of 1
    // to 12 equal letters.
    std::mt19937 random(16);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (std::size_t n = random() % 40; n > 0; --n)
            text += random() % 3 == 0 ? pieces[random() % pieces.size()]
                                      : std::string(1 + random() % 12, static_cast<char>('a' + random() % 26));
        texts.push_back(text);
    }
    return texts;
}

// The writing rules applied one character at a time, to hold the fast writer to.
std::string quotedOneByOne(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t length = kelva::core::validUtf8Length(text);
        // A length of 0 means that no valid character starts here. Taking at least one byte keeps
        // the loop moving, and makes each broken byte its own step with its own replacement.
        const std::string_view character = text.substr(0, std::max<std::size_t>(length, 1));
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
            out += '\\';
            // The two strings run in parallel: the place of the control in the second picks its
            // letter from the first. A line feed is at index 2, which gives n.
            out += "bfnrt"[std::string_view("\b\f\n\r\t").find(static_cast<char>(c))];
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (length == 0) {
            out += "\\ufffd";
        } else if (character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9") {
            // These two are valid characters, so they are tested after the broken bytes, yet they
            // are written as escapes and must not reach the branch that copies.
            out += character == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029";
        } else {
            out += character;
        }
        // The character is a view of the same bytes, and moving the start of the text forward
        // leaves those bytes alone.
        text.remove_prefix(character.size());
    }
    return out + "\"";
}

TEST(EncodeText, EveryPositionAgreesWithOneCharacterAtATime) {
    for (const std::string& text : textsOfEveryKind()) {
        // The expected text is computed once from the slow rules, and the fast ways of writing are
        // held to it in turn. ASSERT stops at the first mismatch, which keeps a single fault from
        // flooding the output with thousands of similar texts.
        const std::string quoted = quotedOneByOne(text);
        ASSERT_EQ(core::json::quote(text), quoted) << ::testing::PrintToString(text);
        // The writer of records and maps quotes the same way, and writes the same text
        // escaped in one pass.
        const core::Flags flags = core::FlagMap{{text, text}};
        const std::string encoded = core::json::encode(flags, Layout::compact).value();
        ASSERT_EQ(encoded, "{" + quotedOneByOne(text) + ":" + quotedOneByOne(text) + "}");
        ASSERT_EQ(core::json::encodeEscaped(flags).value(), escapedAfterwards(encoded))
            << ::testing::PrintToString(text);
    }
}

// Long texts are written a block of 64 bytes at a time when a block needs no escape but
// backslashes. Each piece is placed at every offset around those blocks, in a run of
// escaped quotation marks and with text of several lengths after it.
TEST(EncodeText, LongTextsAgreeWithOneCharacterAtATimeAtEveryOffset) {
    for (const std::string& piece : piecesOfEveryKind()) {
        // Up to 140 characters go before the piece, which is more than two blocks of 64, and the
        // lengths after it lie on both sides of a block border. Each offset within a block is thus
        // met with much, little or no text behind it.
        for (std::size_t before = 0; before <= 140; ++before) {
            for (const std::size_t after : {0, 1, 63, 64, 65, 150}) {
                std::string text;
                // Every third character is a quotation mark and grows to two when written, so the
                // output runs ahead of the input: 140 characters with 47 marks become 187. A
                // writer that confused its place in one with its place in the other would be found
                // out.
                for (std::size_t i = 0; i < before; ++i) text += i % 3 == 0 ? '"' : 'x';
                text += piece;
                text.append(after, 'y');
                ASSERT_EQ(core::json::quote(text), quotedOneByOne(text)) << ::testing::PrintToString(text);
                const core::Flags flags = core::FlagMap{{"a", text}};
                ASSERT_EQ(core::json::encodeEscaped(flags).value(),
                          escapedAfterwards(core::json::encode(flags, Layout::compact).value()))
                    << ::testing::PrintToString(text);
            }
        }
    }
}

// `text` with each byte that starts no valid character replaced by U+FFFD.
std::string withReplacements(std::string_view text) {
    // The reader's side of the rule for broken UTF-8, again one byte at a time. EF BF BD is U+FFFD
    // in UTF-8.
    std::string out;
    while (!text.empty()) {
        const std::size_t length = kelva::core::validUtf8Length(text);
        out += length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, length);
        // At least one byte is dropped even when no valid character starts here, or the loop would
        // not end.
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return out;
}

TEST(DecodeString, EveryPositionReadsBackWhatWasWritten) {
    for (const std::string& text : textsOfEveryKind()) {
        const std::string literal = core::json::quote(text);
        const auto decoded = core::json::decodeString(literal);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
        ASSERT_EQ(*decoded, withReplacements(text)) << ::testing::PrintToString(text);
        // Passed over rather than decoded, the string is read as far as its end all the same.
        ASSERT_EQ(core::json::arrayElements("[" + literal + ",1]").value().front(), literal);
        // Written as characters rather than escapes, it reads the same way.
        std::string raw = text;
        // Quotation marks, backslashes and controls below 0x20 cannot stand unescaped in a JSON
        // string, so they are removed first. Broken bytes may stay, because the reader replaces
        // them instead of refusing the text.
        std::erase_if(raw, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
        ASSERT_EQ(core::json::decodeString("\"" + raw + "\"").value(), withReplacements(raw));
    }
}

// Long strings are decoded a block of bytes at a time. Each escape, character and fault is
// placed at every offset around those blocks, with text of several lengths after it, and
// must read as it does alone in a short string; a fault must be reported where passing
// over the same string without decoding it reports it.
TEST(DecodeString, LongStringsAgreeWithShortOnesAtEveryOffset) {
    const std::vector<std::string> pieces = {R"(\")",     R"(\\)",           R"(\n)",      R"(\/)",
                                             R"(\u00e9)", R"(\ud83d\ude00)", R"(\ud800x)", "\xC3\xA9",
                                             "\xFF",      R"(\u12x)",        R"(\x)",      "\x01"};
    for (const std::string& piece : pieces) {
        // The piece in a short string of its own serves as the reference. Whether that succeeds
        // decides which of the two branches applies to all the longer strings built around it.
        const auto alone = core::json::decodeString("\"" + piece + "\"");
        for (std::size_t before = 0; before <= 140; ++before) {
            for (const std::size_t after : {0, 1, 62, 63, 64, 65, 150}) {
                const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
                // The space in front takes the place of the opening bracket in the array below, so
                // the string starts at column 2 in both texts and the reported columns can be
                // compared directly.
                const auto decoded = core::json::decodeString(" \"" + text + "\"");
                if (alone) {
                    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
                    ASSERT_EQ(*decoded, std::string(before, 'a') + *alone + std::string(after, 'b')) << text;
                } else {
                    ASSERT_FALSE(decoded.has_value()) << text;
                    ASSERT_EQ(decoded.error().message, core::json::arrayElements("[\"" + text + "\"]").error().message);
                }
            }
        }
    }
}

TEST(EncodeNumber, ShortestRoundTripForms) {
    // Shows where the notation changes: 0.000001 is still written plainly while 9.999e-7 is not,
    // and the largest double below 1e21 is plain while 1e21 is not. A large plain number is filled
    // up with zeros after its shortest digits, as in 123456789012345680000. Negative zero keeps
    // its sign, and exponents are not padded.
    const struct {
        double in;
        std::string out;
    } cases[] = {
        {143.5, "143.5"},
        {60, "60"},
        {0.25, "0.25"},
        {42, "42"},
        {0, "0"},
        {-0.0, "-0"},
        {-1.5, "-1.5"},
        {12345.678, "12345.678"},
        {0.30000000000000004, "0.30000000000000004"},
        {0.000001, "0.000001"},
        {9.999e-7, "9.999e-7"},
        {1e-7, "1e-7"},
        {-1e-7, "-1e-7"},
        {2.5e-10, "2.5e-10"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {9.999999999999999e20, "999999999999999900000"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.in), c.out) << c.out;
}

// Whole numbers have a digit writer of their own, which counts the digits first: each count
// is held at both of its ends, for both signs, to the standard library's text.
TEST(EncodeNumber, WholeNumbersKeepEveryDigit) {
    // Below 2 to the power of 53 a double holds each whole number exactly. From there on the
    // shortest form may differ from the integer's own digits, so std::to_string() would no longer
    // be a fair measure.
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    for (std::int64_t power = 1; power < exact; power *= 10) {
        // For each count of digits: the smallest number, the one after it and the largest, such as
        // 100, 101 and 999, and with them the largest number still below the bound. Zero does not
        // come up, which matters because its negative is written -0 and std::to_string() would
        // give 0.
        for (const std::int64_t whole : {power, power + 1, 10 * power - 1, exact - 1}) {
            // At the last power, 1000000000000000, the largest number of that many digits is
            // 9999999999999999 and lies above the bound of 9007199254740992, so it is left out.
            if (whole >= exact) continue;
            EXPECT_EQ(numberText(static_cast<double>(whole)), std::to_string(whole));
            EXPECT_EQ(numberText(static_cast<double>(-whole)), std::to_string(-whole));
        }
    }
}

// Numbers with one to three decimals take a quicker way to their shortest form; they are
// held to reading back as the same double with as few digits as the general way gives.
TEST(EncodeNumber, DecimalsKeepTheShortestForm) {
    std::vector<double> numbers;
    // The second term adds up to 6000 in steps of 1000, so fractions are met with and without a
    // larger whole part. The remainder takes the sign of i, which makes the negative numbers grow
    // away from zero in the same way.
    for (const double scale : {1.0, 10.0, 100.0, 1000.0})
        for (int i = -2000; i <= 2000; ++i) numbers.push_back(i / scale + (i % 7) * 1e3);
    // The twenty doubles next below each edge, one representable step at a time. Most neighbours
    // that close together do not end after a few decimals, so they probe whether the quicker way
    // correctly declines them.
    for (const double edge : {1125899906842624.0 / 1000, 1125899906842624.0 / 100, 1125899906842624.0 / 10})
        for (double x = std::nextafter(edge, 0), step = 0; step < 20; ++step, x = std::nextafter(x, 0))
            numbers.push_back(x);
    std::mt19937_64 random(16);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach all magnitudes a double can have, including infinities and values that
        // are not numbers, which the loop below leaves out. The second kind has at most three
        // decimals and goes up to 99999.999.
        numbers.push_back(std::bit_cast<double>(random()));
        numbers.push_back(static_cast<double>(random() % 100000000) / 1000.0);
    }
    for (const double number : numbers) {
        // numberText() needs a finite number, and zero has no significant digits to compare.
        if (!std::isfinite(number) || number == 0) continue;
        const std::string text = numberText(number);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(back, number) << text;
        char shortest[32];
        // Without a precision, std::to_chars() gives the shortest digits that read back as the
        // same double. The scientific form puts the digits before the e, where they are easy to
        // cut out.
        const auto end =
            std::to_chars(std::begin(shortest), std::end(shortest), number, std::chars_format::scientific).ptr;
        const std::string_view digits(shortest, static_cast<std::size_t>(std::find(shortest, end, 'e') - shortest));
        // Reduces a number to its significant digits, so that different notations can be compared:
        // the sign, the point, the exponent and the zeros at both ends go. 0.0125 and 1.25e-02
        // both become 125, and 1200 and 1.2e+03 both become 12.
        const auto significant = [](std::string_view form) {
            std::string kept;
            for (const char c : form.substr(0, form.find('e')))
                if (c >= '0' && c <= '9') kept += c;
            const auto first = kept.find_first_not_of('0');
            kept = first == std::string::npos ? "" : kept.substr(first);
            return kept.substr(0, kept.find_last_not_of('0') + 1);
        };
        ASSERT_EQ(significant(text), significant(digits)) << text;
    }
}

TEST(EncodeNumber, NotFiniteFailsTheWholeEncoding) {
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        core::State state = fullState();
        // The bad value sits deep inside the last comparison, after much of the state could
        // already have been written. The result must still be an error that names the field, and
        // not a partial text.
        state.History->back().B.Stats.Low = bad;
        const auto text = core::json::encode(state, Layout::indented);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().message, "The value of Low is not a finite number, so it cannot be written as JSON.");
    }
}

// ---------------------------------------------------------------------------------------
// Decoding into records

TEST(DecodeState, EncodingReadsBackEqual) {
    // The three states cover a small one, one with something in each member and one with nothing
    // set. Comparing whole records also shows that absent and empty collections are told apart
    // after reading, and that the indentation has no influence on what is read.
    for (const core::State& state : {defaultState(), fullState(), core::State{}}) {
        EXPECT_EQ(core::json::decodeState(compact(state)).value(), state);
        EXPECT_EQ(core::json::decodeState(indented(state)).value(), state);
    }
}

// Members missing from the text leave their fields absent, and writing the state again gives null
// for them and not an empty list. All members appear in the new text, under their own spelling.
TEST(DecodeState, LowerCaseNamesAndMissingMembers) {
    const auto state =
        core::json::decodeState(R"({"active": "Personal", "profiles": [{"name": "Personal", "preset": "Default"}]})")
            .value();
    EXPECT_EQ(state.Active, "Personal");
    ASSERT_TRUE(state.Profiles.has_value());
    ASSERT_EQ(state.Profiles->size(), 1u);
    EXPECT_EQ(state.Profiles->front(), (core::Profile{"Personal", "Default", std::nullopt}));
    EXPECT_FALSE(state.Games.has_value());
    EXPECT_FALSE(state.History.has_value());
    EXPECT_EQ(
        compact(state),
        R"({"SettingsBuild":"","Active":"Personal","Profiles":[{"Name":"Personal","Preset":"Default","Custom":null}],)"
        R"("Games":null,"History":null,"Pending":null})");
}

TEST(DecodeState, NamesMatchExactlyFirstThenIgnoringAsciiCase) {
    const struct {
        std::string text, active;
    } cases[] = {
        {R"({"ACTIVE":"a"})", "a"}, {R"({"aCtIvE":"a"})", "a"}, {R"({"Act\u0069ve":"a"})", "a"},
        {R"({"Active ":"a"})", ""}, {R"({"Activ":"a"})", ""},   {R"({"Actİve":"a"})", ""},  // not an ASCII letter
    };
    for (const auto& c : cases) EXPECT_EQ(core::json::decodeState(c.text).value().Active, c.active) << c.text;
}

TEST(DecodeState, UnknownMembersAreSkippedWhateverTheirValue) {
    // The known member stands between unknown ones, so reading it correctly shows that the skipped
    // values, nested or not, were left at exactly their end. The text is still checked while it is
    // skipped.
    const auto state = core::json::decodeState(R"({"dir": "C:\\x", "Extra": {"a": [1, {"b": null}, "s"], "c": -1.5e3},)"
                                               R"( "Active": "kept", "More": [[[]]], "Flag": true, "N": null})")
                           .value();
    EXPECT_EQ(state.Active, "kept");
}

TEST(DecodeState, NullLeavesEveryKindOfFieldEmpty) {
    // Null is accepted wherever a record, list, text, number or boolean is expected, and leaves
    // the field as in a new record.
    const auto state =
        core::json::decodeState(
            R"({"SettingsBuild": null, "Active": null, "Profiles": [null, {"Custom": null}], "Games": null,)"
            R"( "History": [{"A": null, "Changed": null, "B": {"Stats": null, "Ping": null}}], "Pending": null})")
            .value();
    EXPECT_EQ(state.SettingsBuild, "");
    // A null inside a list is not dropped: it becomes a record with empty fields, so the positions
    // of the others stay the same.
    ASSERT_EQ(state.Profiles->size(), 2u);
    EXPECT_EQ(state.Profiles->at(0), core::Profile{});
    EXPECT_EQ(state.Profiles->at(1), core::Profile{});
    EXPECT_FALSE(state.Games.has_value());
    EXPECT_EQ(state.History->at(0), core::Comparison{});
    EXPECT_FALSE(state.Pending.has_value());
    EXPECT_EQ(core::json::decodeState("null").value(), core::State{});
}

TEST(DecodeState, RepeatedMemberReplacesTheEarlierValue) {
    // The later value replaces the earlier one whole and is not merged into it: the second Pending
    // has just a Build, and the Game and Ping of the first are gone. Names that differ in case are
    // the same member here, and a later null empties the field again. In a flag map the rule
    // applies key by key, so a becomes 3 while b stays.
    const struct {
        std::string text;
        core::State expected;
    } cases[] = {
        {R"({"Active":"a","active":"b"})", core::State{"", "b", {}, {}, {}, {}}},
        {R"({"Active":"a","Active":null})", core::State{}},
        {R"({"Profiles":[{"Name":"a"}],"Profiles":[]})", core::State{"", "", std::vector<core::Profile>{}, {}, {}, {}}},
        {R"({"Pending":{"Game":"1","Ping":3},"Pending":{"Build":"b"}})",
         core::State{"", "", {}, {}, {}, kelva::core::Run{"", "", "b", "", "", {}, std::nullopt}}},
        {R"({"Profiles":[{"Custom":{"a":"1","b":"2","a":"3"}}]})",
         core::State{"", "", std::vector<core::Profile>{{"", "", core::FlagMap{{"a", "3"}, {"b", "2"}}}}, {}, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(core::json::decodeState(c.text).value(), c.expected) << c.text;
}

TEST(DecodeState, FlagValueNullReadsAsEmptyText) {
    // The key is kept with an empty text. Dropping it would lose the flag, and an error would
    // treat null differently here than in the other text fields.
    const auto state = core::json::decodeState(R"({"Profiles":[{"Custom":{"a":null}}]})").value();
    EXPECT_EQ(state.Profiles->front().Custom, (core::Flags{core::FlagMap{{"a", ""}}}));
}

TEST(DecodeState, HtmlEscapedFlagValueReadsBackUnchanged) {
    core::State state;
    state.Profiles = std::vector<core::Profile>{{"p", "Custom", core::FlagMap{{"k", "<a>"}}}};
    const std::string text = compact(state);
    // Makes sure that the escapes are really in the text; otherwise the comparison below could
    // succeed without having tested them.
    EXPECT_NE(text.find(R"("k":"\u003ca\u003e")"), std::string::npos);
    EXPECT_EQ(core::json::decodeState(text).value(), state);
}

TEST(DecodeState, WrongTypeAnywhereFailsTheWholeDecoding) {
    // The position is that of the value with the wrong type, not of its name: in {"Active":1} the
    // brace, the name and the colon take ten columns, so the 1 is at column 11. The sentence names
    // the field, or the list or map whose element is wrong. Columns start again on each line, as
    // the case with a line break shows.
    const struct {
        std::string text, error;
    } cases[] = {
        {R"({"Games":"x"})", "Invalid JSON at line 1, column 10: Games must be an array."},
        {R"({"Profiles":[{"Custom":{"a":1}}]})",
         "Invalid JSON at line 1, column 29: each value of Custom must be a string."},
        {R"({"Profiles":[{"Custom":{"a":{}}}]})",
         "Invalid JSON at line 1, column 29: each value of Custom must be a string."},
        {R"({"Profiles":[{"Custom":[]}]})", "Invalid JSON at line 1, column 24: Custom must be an object."},
        {R"({"Active":1})", "Invalid JSON at line 1, column 11: Active must be a string."},
        {R"({"Active":true})", "Invalid JSON at line 1, column 11: Active must be a string."},
        {R"({"Profiles":{}})", "Invalid JSON at line 1, column 13: Profiles must be an array."},
        {R"({"Profiles":[1]})", "Invalid JSON at line 1, column 14: each element of Profiles must be an object."},
        {R"({"Games":[{"ID":123}]})", "Invalid JSON at line 1, column 17: ID must be a string."},
        {R"({"Pending":[]})", "Invalid JSON at line 1, column 12: Pending must be an object."},
        {R"({"Pending":{"Stats":[]}})", "Invalid JSON at line 1, column 21: Stats must be an object."},
        {R"({"Pending":{"Stats":{"FPS":"60"}}})", "Invalid JSON at line 1, column 28: FPS must be a number."},
        {R"({"Pending":{"Ping":false}})", "Invalid JSON at line 1, column 20: Ping must be a number."},
        {R"({"History":[{"Changed":"true"}]})", "Invalid JSON at line 1, column 24: Changed must be true or false."},
        {R"({"History":[{"Changed":0}]})", "Invalid JSON at line 1, column 24: Changed must be true or false."},
        {R"({"Active":"x",
  "History":[{"A":{"Game":1}}]})",
         "Invalid JSON at line 2, column 27: Game must be a string."},
        {"[]", "Invalid JSON at line 1, column 1: the state must be an object."},
        {R"("state")", "Invalid JSON at line 1, column 1: the state must be an object."},
        {"  42", "Invalid JSON at line 1, column 3: the state must be an object."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(core::json::decodeState(c.text)), c.error) << c.text;
}

TEST(DecodeState, NumbersMustFitADouble) {
    // A number too small for a double is not an error: it reads as zero and keeps its sign. The
    // huge exponents cannot be held in an integer type, so they show that the exponent is not
    // simply converted; with a zero in front, even a huge positive one is still zero.
    const struct {
        std::string literal;
        double value;
    } readable[] = {
        {"42", 42},
        {"-0", -0.0},
        {"123e-2", 1.23},
        {"1E+2", 100},
        {"5e-324", 5e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-400", 0},
        {"-1e-400", -0.0},
        {"0."
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "01",
         0},
        {"1e-99999999999999999999999", 0},
        {"0e99999999999999999999999", 0},
    };
    for (const auto& c : readable) {
        const auto state = core::json::decodeState(R"({"Pending":{"Ping":)" + c.literal + "}}");
        ASSERT_TRUE(state.has_value()) << c.literal << ": " << state.error().message;
        EXPECT_EQ(*state->Pending->Ping, c.value) << c.literal;
        // -0.0 compares equal to 0.0, so the sign has to be checked separately.
        EXPECT_EQ(std::signbit(*state->Pending->Ping), std::signbit(c.value)) << c.literal;
    }
    // Too large is an error instead of infinity, which could not be written as JSON again.
    // 1.7976931348623159e308 lies just past the largest double, and the long row of digits reaches
    // the limit without any exponent.
    for (const std::string literal :
         {"1e400", "-1e400", "1.7976931348623159e308", "1e99999999999999999999999",
          "100000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000"}) {
        EXPECT_EQ(errorOf(core::json::decodeState(R"({"Pending":{"Ping":)" + literal + "}}")),
                  "Invalid JSON at line 1, column 20: Ping is too large for a 64-bit floating-point number.")
            << literal;
    }
}

TEST(DecodeState, TrailingWhiteSpaceOnlyAndNoByteOrderMark) {
    EXPECT_TRUE(core::json::decodeState(" \t\r\n{}\n\t \r").has_value());
    // The three bytes are refused at the start of the text alone. Inside a string the same bytes
    // are an ordinary character and are kept, as the last check shows.
    EXPECT_EQ(errorOf(core::json::decodeState("\xEF\xBB\xBF{}")),
              "Invalid JSON at line 1, column 1: the text starts with a byte-order mark, which JSON does not allow.");
    EXPECT_EQ(errorOf(core::json::decodeState(R"({"Active":"x"} {})")),
              "Invalid JSON at line 1, column 16: there is more text after the JSON value.");
    EXPECT_EQ(core::json::decodeState("{\"Active\":\"\xEF\xBB\xBF\"}").value().Active, "\xEF\xBB\xBF");
}

TEST(DecodeState, MalformedTextFailsWithASentenceThatSaysWhere) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"", "Invalid JSON: the text is empty."},
        {" \n\t ", "Invalid JSON: the text is empty."},
        {"{", "Invalid JSON: the text ends inside an object."},
        {R"({"Games":[)", "Invalid JSON: the text ends inside an array."},
        {R"({"Active":"x)", "Invalid JSON: the text ends inside a string."},
        {R"({"x":-)", "Invalid JSON: the text ends inside a number."},
        {"{\n  \"Active\": \"x\"\n  \"Games\": []\n}",
         "Invalid JSON at line 3, column 3: expected ',' or '}' after an object member."},
        {R"({"Active" "x"})", "Invalid JSON at line 1, column 11: expected ':' after an object member name."},
        {R"({"Active":"x",})", "Invalid JSON at line 1, column 15: expected a member name in double quotes after ','."},
        {R"({,})", "Invalid JSON at line 1, column 2: expected a member name in double quotes or '}'."},
        {R"({Active:"x"})", "Invalid JSON at line 1, column 2: expected a member name in double quotes or '}'."},
        {R"({"x":[1,]})", "Invalid JSON at line 1, column 9: expected a value after ','."},
        {R"({"x":[,1]})", "Invalid JSON at line 1, column 7: expected a value or ']'."},
        {R"({"x":[1 2]})", "Invalid JSON at line 1, column 9: expected ',' or ']' after an array element."},
        {R"({"x":[1,2}})", "Invalid JSON at line 1, column 10: expected ',' or ']' after an array element."},
        {R"({"Active":"x"])", "Invalid JSON at line 1, column 14: expected ',' or '}' after an object member."},
        {R"({"x"::1})", "Invalid JSON at line 1, column 6: expected a value after ':'."},
        {R"({"x":1,,"y":2})", "Invalid JSON at line 1, column 8: expected a member name in double quotes after ','."},
        {R"({"x":tru})", "Invalid JSON at line 1, column 6: expected true, false or null."},
        {R"({"x":True})", "Invalid JSON at line 1, column 6: expected a value after ':'."},
        {R"({"x":NaN})", "Invalid JSON at line 1, column 6: expected a value after ':'."},
        {R"({"x":01})",
         "Invalid JSON at line 1, column 6: a number must not start with a zero followed by more digits."},
        {R"({"x":-a})", "Invalid JSON at line 1, column 7: a minus sign must be followed by a digit."},
        {R"({"x":.5})", "Invalid JSON at line 1, column 6: expected a value after ':'."},
        {R"({"x":+1})", "Invalid JSON at line 1, column 6: expected a value after ':'."},
        {R"({"x":1.})", "Invalid JSON at line 1, column 8: a decimal point must be followed by a digit."},
        {R"({"x":1e+})", "Invalid JSON at line 1, column 9: an exponent must have at least one digit."},
        {"{\"x\":\"a\tb\"}",
         "Invalid JSON at line 1, column 8: a control character in a string must be written as an escape."},
        {R"({"x":"\q"})",
         R"(Invalid JSON at line 1, column 7: a backslash in a string must be followed by one of " \ / b f n r t u.)"},
        {R"({"x":"\u12G4"})",
         R"(Invalid JSON at line 1, column 7: \u in a string must be followed by four hexadecimal digits.)"},
        {R"({"x":"\u12)", "Invalid JSON: the text ends inside a string."},
        {R"({"x":"\u1G)",
         R"(Invalid JSON at line 1, column 7: \u in a string must be followed by four hexadecimal digits.)"},
        {R"({"x":"ab\)", "Invalid JSON: the text ends inside a string."},
        {R"({"x":1}})", "Invalid JSON at line 1, column 8: there is more text after the JSON value."},
        {R"({"x":"é" 2})", "Invalid JSON at line 1, column 10: expected ',' or '}' after an object member."},
        {R"({"x":1 /* note */})", "Invalid JSON at line 1, column 8: expected ',' or '}' after an object member."},
        {"{'x':1}", "Invalid JSON at line 1, column 2: expected a member name in double quotes or '}'."},
        {" \xEF\xBB\xBF{}", "Invalid JSON at line 1, column 2: expected a value."},
    };
    for (const auto& c : cases) {
        const std::string error = errorOf(core::json::decodeState(c.text));
        EXPECT_EQ(error, c.error) << c.text;
        // Also holds the expected sentences to the common form, so a new case with a different
        // wording stands out.
        EXPECT_TRUE(isSentence(error)) << error;
    }
}

TEST(DecodeState, NestingIsLimitedInsteadOfExhaustingTheStack) {
    // The object around the brackets counts as a level too, so maxDepth - 1 brackets reach exactly
    // the limit. With maxDepth of them the last is one level too deep, and since {"skipped": takes
    // 11 columns, that bracket is at column 1011.
    const auto nested = [](std::size_t depth) {
        return R"({"skipped":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(core::json::decodeState(nested(Reader::maxDepth - 1)).has_value());
    EXPECT_EQ(errorOf(core::json::decodeState(nested(Reader::maxDepth))),
              "Invalid JSON at line 1, column 1011: the value is nested deeper than 1000 levels.");
    // A million brackets under an unknown name must be stopped by the limit as well. Skipping a
    // value is no way around it, and a reader that called itself for each level could run out of
    // stack here.
    EXPECT_TRUE(isSentence(errorOf(core::json::decodeState(R"({"x":)" + std::string(1'000'000, '[')))));
}

TEST(DecodeString, EscapesSurrogatesAndBrokenUtf8) {
    const struct {
        std::string literal, text;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u00C9\u20AC")", "éÉ€"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\ud83d\ude00")", "😀"},
        {R"("\uD83D")", "\uFFFD"},
        {R"("\uDE00")", "\uFFFD"},
        {R"("\uD83Dx")", "\uFFFDx"},
        {R"("\uD83D\u0041")", "\uFFFDA"},
        {R"("\uD83D\uD83D\uDE00")", "\uFFFD😀"},
        {R"("\uDE00\uD83D")", "\uFFFD\uFFFD"},
        {"\"é😀\x7f\"", "é😀\x7f"},
        {"\"a\xff"
         "b\"",
         "a\uFFFDb"},
        {"\"\xC0\xAF\"", "\uFFFD\uFFFD"},
        {"\"\xED\xA0\x80\"", "\uFFFD\uFFFD\uFFFD"},
        {"\"\xF0\x9F\x98\\n\"", "\uFFFD\uFFFD\uFFFD\n"},
        {"\"é😀\\tx\"", "é😀\tx"},
        {R"("a plain start longer than sixteen bytes\u00e9\n")", "a plain start longer than sixteen bytes\u00e9\n"},
        {"  \"x\"\n", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::json::decodeString(c.literal).value(), c.text) << c.literal;
}

TEST(DecodeString, OnlyOneString) {
    // Null is refused here, although it reads as an empty text in the field of a record. A second
    // string after the first is refused as well, so the literal has to be the whole text.
    for (const std::string text : {"", "1", "null", "[\"a\"]", "\"a\" \"b\"", "\"a", "'a'"}) {
        const auto decoded = core::json::decodeString(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_TRUE(isSentence(decoded.error().message)) << decoded.error().message;
    }
    EXPECT_EQ(core::json::decodeString("1").error().message,
              "Invalid JSON at line 1, column 1: the text must be a string.");
}

TEST(DecodeRequest, EveryFieldAnyLetterCase) {
    // State is decoded by the same rules as a state on its own, lower-case names included, and the
    // unknown members are passed over.
    const auto decoded = core::json::decodeRequest(
        R"({"action":"record","GAME":"1","Scenario":"s","text":"t","safe":true,"Confirm":true,"changed":true,)"
        R"("ping":12.5,"state":{"active":"Personal"},"dir":"C:\\","Unknown":[1]})");
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->Action, "record");
    EXPECT_EQ(decoded->Game, "1");
    EXPECT_EQ(decoded->Scenario, "s");
    EXPECT_EQ(decoded->Text, "t");
    EXPECT_TRUE(decoded->Safe);
    EXPECT_TRUE(decoded->Confirm);
    EXPECT_TRUE(decoded->Changed);
    EXPECT_EQ(decoded->Ping, 12.5);
    EXPECT_EQ(decoded->State.Active, "Personal");
}

TEST(DecodeRequest, MissingMembersAreEmpty) {
    // A missing member and one that is null end in the same result: false, an absent number or an
    // empty state. A caller cannot tell the two apart.
    const auto decoded = core::json::decodeRequest(R"({"Action":"load","Ping":null,"State":null})").value();
    EXPECT_EQ(decoded.Action, "load");
    EXPECT_FALSE(decoded.Safe);
    EXPECT_FALSE(decoded.Ping.has_value());
    EXPECT_EQ(decoded.State, core::State{});
}

TEST(DecodeRequest, WrongTypesFail) {
    // An error inside State names the inner field, and its column counts from the start of the
    // whole request: the text given for Games begins at column 19.
    const struct {
        std::string text, error;
    } cases[] = {
        {R"({"Action":["load"]})", "Invalid JSON at line 1, column 11: Action must be a string."},
        {R"({"Safe":"true"})", "Invalid JSON at line 1, column 9: Safe must be true or false."},
        {R"({"Ping":"12"})", "Invalid JSON at line 1, column 9: Ping must be a number."},
        {R"({"State":[]})", "Invalid JSON at line 1, column 10: State must be an object."},
        {R"({"State":{"Games":"x"}})", "Invalid JSON at line 1, column 19: Games must be an array."},
        {"[]", "Invalid JSON at line 1, column 1: the request must be an object."},
    };
    for (const auto& c : cases) {
        const auto decoded = core::json::decodeRequest(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error().message, c.error);
    }
}

TEST(ArrayElements, RawTextOfEachElement) {
    // The elements are compared as views, so the text is kept in a named string that lives as long
    // as they do. White space inside an element stays, white space around it goes, and 3.50 and
    // the escaped quotation mark are left as written.
    const std::string text = R"( [ "tok\"en" , {"Action" : "load", "x": [1, 2]},3.50,[] ,null] )";
    const auto elements = core::json::arrayElements(text).value();
    const std::vector<std::string_view> expected = {R"("tok\"en")", R"({"Action" : "load", "x": [1, 2]})", "3.50", "[]",
                                                    "null"};
    EXPECT_EQ(elements, expected);
    EXPECT_TRUE(core::json::arrayElements("[]").value().empty());
}

TEST(ArrayElements, OnlyOneWellFormedArray) {
    // Both the array and its elements have to be well formed, as in [{], and nothing but white
    // space may follow the closing bracket.
    for (const std::string text : {"", "{}", "\"a\"", "[1,]", "[1 2]", "[", "[1] 2", "[1]]", "[{]"}) {
        const auto elements = core::json::arrayElements(text);
        ASSERT_FALSE(elements.has_value()) << text;
        EXPECT_TRUE(isSentence(elements.error().message)) << elements.error().message;
    }
}

// The one-pass reading of the page's call accepts exactly the calls that reading argument
// by argument accepts, and reads the same token and request from them.
TEST(DecodePageCall, AgreesWithReadingArgumentByArgument) {
    const std::string flags = R"({"FFlag\"Quoted\"": "x\u00e9\n", "DFInt": 5})";
    // The token may contain escapes or be empty, the request may be null, and unknown or repeated
    // members follow the same rules as in decodeRequest().
    const std::vector<std::string> accepted = {
        "[\"tok\",{\"Action\":\"inspect\",\"Text\":" + core::json::quote(flags) + "}]",
        R"( [ "t\u006fk" , {"action": "load", "Other": [1, {"a": null}], "Ping": 12.5} ] )",
        R"(["tok",null])",
        R"(["",{"Action":"load","Action":"save","State":{"Active":"P"}}])",
    };
    // A call must have exactly two arguments, with a string first. The others are refused for a
    // wrong type inside the request, for text that is cut off, or for something after the array.
    const std::vector<std::string> refused = {
        "",
        "[]",
        R"(["a"])",
        R"(["a",{},3])",
        R"({"Action":"load"})",
        R"([1,{}])",
        R"([null,{}])",
        R"(["a",{"Action":5}])",
        R"(["a",{"Action":"load"})",
        R"(["a",[]])",
        R"(["a",{}] x)",
        R"(["a",{},])",
    };
    for (const std::string& text : accepted) {
        const auto call = core::json::decodePageCall(text);
        ASSERT_TRUE(call.has_value()) << text << ": " << call.error().message;
        // The slow way: split the array into raw elements, then decode each by itself. The size is
        // asserted before the elements are used by index.
        const auto elements = core::json::arrayElements(text).value();
        ASSERT_EQ(elements.size(), 2u);
        const auto request = core::json::decodeRequest(elements[1]).value();
        EXPECT_EQ(call->token, core::json::decodeString(elements[0]).value()) << text;
        // These four fields are the ones that the accepted calls set. A new case that sets another
        // field needs it added on both sides, or a difference there would go unnoticed.
        EXPECT_EQ(std::tie(call->request.Action, call->request.Text, call->request.Ping, call->request.State),
                  std::tie(request.Action, request.Text, request.Ping, request.State))
            << text;
    }
    for (const std::string& text : refused) {
        const auto call = core::json::decodePageCall(text);
        ASSERT_FALSE(call.has_value()) << text;
        // The sentence itself is left open, since the two ways of reading may meet a fault at
        // different points; what must hold is that the call is refused with a proper message.
        EXPECT_TRUE(isSentence(call.error().message)) << call.error().message;
    }
}
