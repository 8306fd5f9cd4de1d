// The streaming tokenizer: tokens with numbers as written, the structure checked on the
// way, whole values as trees or as their exact text, and errors that say where.
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/token_walks.hpp"

namespace {

using kelva::core::json::Reader;
using kelva::core::json::TokenKind;
using kelva::core::json::ValueKind;

// Every error of the reader is a sentence that says where the text went wrong.
bool isSentence(const std::string& text) { return text.starts_with("Invalid JSON") && text.ends_with("."); }

using kelva::testing::Seen;

// The tokens one at a time, without where the walk ended.
std::vector<Seen> allTokens(std::string_view text) {
    // The walk's final entry says where it ended, so it is taken off here. An error has an entry
    // of its own before that one, which is why callers can find the error text at back() of what
    // is returned. The walk must yield at least one entry, or pop_back() would have nothing to
    // remove.
    std::vector<Seen> seen = kelva::testing::walkTokens(text, false);
    seen.pop_back();
    return seen;
}

}  // namespace

TEST(Reader, TokensKeepNumbersAsWrittenAndDecodeStrings) {
    // Commas and colons have no entries here: the reader checks them on the way and yields no
    // token for them. Numbers keep their spelling, so 1e3 and 1E+03 stay different texts and the
    // 30-digit number loses nothing, while the name's escape is decoded to a real line feed.
    const std::vector<Seen> expected = {
        {TokenKind::beginObject, "{"},
        {TokenKind::string, "a\n"},
        {TokenKind::beginArray, "["},
        {TokenKind::number, "1.50"},
        {TokenKind::number, "-0"},
        {TokenKind::number, "1e3"},
        {TokenKind::number, "1E+03"},
        {TokenKind::number, "-12.5e-3"},
        {TokenKind::number, "123456789012345678901234567890"},
        {TokenKind::boolean, "true"},
        {TokenKind::boolean, "false"},
        {TokenKind::null, "null"},
        {TokenKind::string, "x"},
        {TokenKind::endArray, "]"},
        {TokenKind::string, "b"},
        {TokenKind::beginObject, "{"},
        {TokenKind::endObject, "}"},
        {TokenKind::endObject, "}"},
    };
    EXPECT_EQ(
        allTokens("\n {\"a\\n\" : [1.50, -0,1e3 ,1E+03, -12.5e-3, 123456789012345678901234567890, true, false, null,"
                  " \"x\"], \"b\": {}} \r\n"),
        expected);
}

TEST(Reader, CommasAndColonsAreChecked) {
    // Columns start at 1 and point at the first character that does not fit. In "[1 2]" the
    // bracket, the 1 and the space take columns 1 to 3, so the 2 is reported at column 4. What the
    // sentence expects depends on what came before: after a comma a closing bracket is no longer
    // offered.
    const struct {
        std::string text, error;
    } cases[] = {
        {"[1 2]", "Invalid JSON at line 1, column 4: expected ',' or ']' after an array element."},
        {"[1,,2]", "Invalid JSON at line 1, column 4: expected a value after ','."},
        {"[,]", "Invalid JSON at line 1, column 2: expected a value or ']'."},
        {"[1:2]", "Invalid JSON at line 1, column 3: expected ',' or ']' after an array element."},
        {"{\"a\",1}", "Invalid JSON at line 1, column 5: expected ':' after an object member name."},
        {"{\"a\":1:2}", "Invalid JSON at line 1, column 7: expected ',' or '}' after an object member."},
        {"{1:2}", "Invalid JSON at line 1, column 2: expected a member name in double quotes or '}'."},
        {",", "Invalid JSON at line 1, column 1: expected a value."},
        {"]", "Invalid JSON at line 1, column 1: expected a value."},
        {"1 2", "Invalid JSON at line 1, column 3: there is more text after the JSON value."},
    };
    for (const auto& c : cases) EXPECT_EQ(allTokens(c.text).back().text, "error: " + c.error) << c.text;
}

// more() looks past white space without taking a token, so a walk can ask it before each next().
// It stays true when a colon or comma still has to be read, because a name or value follows it,
// and next() then passes over that mark itself.
TEST(Reader, MoreIsFalseOnlyBeforeAClosingBracketOrAtTheEnd) {
    Reader reader(R"({ "a" : [ ] , "b":1 } )");
    EXPECT_TRUE(reader.more());
    ASSERT_EQ(reader.next()->kind, TokenKind::beginObject);
    EXPECT_TRUE(reader.more());
    ASSERT_EQ(reader.next()->text, "a");
    EXPECT_TRUE(reader.more());  // the colon is still ahead
    ASSERT_EQ(reader.next()->kind, TokenKind::beginArray);
    EXPECT_FALSE(reader.more());
    ASSERT_EQ(reader.next()->kind, TokenKind::endArray);
    EXPECT_TRUE(reader.more());  // the comma is still ahead
    ASSERT_EQ(reader.next()->text, "b");
    ASSERT_EQ(reader.next()->text, "1");
    EXPECT_FALSE(reader.more());
    ASSERT_EQ(reader.next()->kind, TokenKind::endObject);
    // After the outermost value has closed, more() is false as well, though a space came before
    // the brace. atEnd() and finish() then confirm that nothing is left.
    EXPECT_FALSE(reader.more());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(reader.finish().has_value());
}

// The usual way to read an object without building a tree: take the opening brace, then a name
// with next() and its value with readValue() while more() holds. The repeated name "k" gives two
// entries, since merging repeats is left to the caller.
TEST(Reader, EntryByEntryWalkOfAnObject) {
    Reader reader(R"({"k": [1, "x", null], "j": 3, "k": {"b": 2, "a": "x"}} )");
    ASSERT_EQ(reader.next()->kind, TokenKind::beginObject);
    std::vector<std::pair<std::string, ValueKind>> entries;
    while (reader.more()) {
        // The name is copied into a string before readValue() moves the reader on, so the entry
        // does not depend on how long the token's text stays usable.
        const std::string name(reader.next().value().text);
        entries.emplace_back(name, reader.readValue().value().kind);
    }
    // The loop stops in front of the closing brace without taking it, so it has to be read here
    // before atEnd() can be true.
    ASSERT_EQ(reader.next()->kind, TokenKind::endObject);
    EXPECT_TRUE(reader.atEnd());
    const std::vector<std::pair<std::string, ValueKind>> expected = {
        {"k", ValueKind::array}, {"j", ValueKind::number}, {"k", ValueKind::object}};
    EXPECT_EQ(entries, expected);
}

TEST(Reader, ValueTreeKeepsLiteralsAndInputOrder) {
    Reader reader(R"( {"b": 2.0, "a": [1e3, "x\u0041", null, true, [], {}], "b": {"c": -0}} )");
    const auto value = reader.readValue().value();
    EXPECT_TRUE(reader.atEnd());
    ASSERT_EQ(value.kind, ValueKind::object);
    ASSERT_EQ(value.members.size(), 3u);
    EXPECT_EQ(value.members[0].name, "b");
    EXPECT_EQ(value.members[0].value.kind, ValueKind::number);
    EXPECT_EQ(value.members[0].value.text, "2.0");
    const auto& array = value.members[1].value;
    EXPECT_EQ(value.members[1].name, "a");
    ASSERT_EQ(array.kind, ValueKind::array);
    ASSERT_EQ(array.elements.size(), 6u);
    // What text holds depends on the kind: the literal for a number, the decoded characters for a
    // string, the word for a boolean, and nothing for null, arrays and objects. A caller must
    // therefore look at kind before it reads an empty text as an empty string.
    const std::pair<ValueKind, std::string> elements[] = {{ValueKind::number, "1e3"}, {ValueKind::string, "xA"},
                                                          {ValueKind::null, ""},      {ValueKind::boolean, "true"},
                                                          {ValueKind::array, ""},     {ValueKind::object, ""}};
    for (std::size_t i = 0; i < array.elements.size(); ++i) {
        EXPECT_EQ(array.elements[i].kind, elements[i].first) << i;
        EXPECT_EQ(array.elements[i].text, elements[i].second) << i;
        EXPECT_TRUE(array.elements[i].elements.empty() && array.elements[i].members.empty()) << i;
    }
    EXPECT_EQ(value.members[2].name, "b");
    ASSERT_EQ(value.members[2].value.members.size(), 1u);
    EXPECT_EQ(value.members[2].value.members[0].name, "c");
    EXPECT_EQ(value.members[2].value.members[0].value.text, "-0");
}

TEST(Reader, ReadValueAndSkipValueFailOnMalformedValues) {
    // The texts mix faults of structure, numbers and strings, some of them cut off in the middle
    // of an escape. Several put a valid escape before the fault, so that the fault is met after
    // decoding has already begun.
    for (const std::string text : {"[1,]", "{\"a\":}", "[1", "{\"a\" 1}", "]", "", "01", "\"\\x\"", "\"\\\"x\x01\"",
                                   "[\"\\u12\"]", "[\"a\\uZZZZ\"]", "\"\\\"abc", "\"\\", "\"\\ud800\\"}) {
        const auto read = Reader(text).readValue();
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_TRUE(isSentence(read.error().message)) << read.error().message;
        // A fresh reader is used because the first one has already stopped at the error. Skipping
        // has to check as strictly as reading and give the same message, or a malformed value
        // could pass merely because nobody asked for its contents.
        const auto skipped = Reader(text).skipValue();
        ASSERT_FALSE(skipped.has_value()) << text;
        EXPECT_EQ(skipped.error().message, read.error().message);
    }
}

TEST(Reader, SkipValueReturnsTheExactText) {
    // White space inside a value belongs to its text, as in [1, 2 ], while the spaces and commas
    // around it do not. The string comes back with its quotation marks and its escape still in
    // place, ready to be decoded separately.
    Reader reader(R"([ {"a": [1, 2 ]} , "s\"" ,-1.0e5 ])");
    ASSERT_EQ(reader.next()->kind, TokenKind::beginArray);
    EXPECT_EQ(reader.skipValue().value(), R"({"a": [1, 2 ]})");
    EXPECT_EQ(reader.skipValue().value(), R"("s\"")");
    EXPECT_EQ(reader.skipValue().value(), "-1.0e5");
    EXPECT_FALSE(reader.more());
}

TEST(Reader, InvalidNumbersAreRefused) {
    for (const std::string literal :
         {"01", "-", "1.", ".5", "+1", "1e", "1e+", "-a", "0x10", "1.e5", "--1", "1.5.2", "-01"}) {
        // The brackets give each literal something to follow it, so that "1." fails for lack of a
        // digit and not because the text ends. For some literals a valid number is read first,
        // such as 1.5 in 1.5.2, and the error comes from what follows it; hence just the presence
        // of an error is checked.
        const auto tokens = allTokens("[" + literal + "]");
        EXPECT_TRUE(tokens.back().text.starts_with("error: ")) << literal;
    }
}

TEST(Reader, ErrorAtTokenNamesLineAndCharacterColumn) {
    Reader reader("{\n\t\"é€😀\": true}");
    ASSERT_TRUE(reader.next() && reader.next());
    ASSERT_EQ(reader.next()->kind, TokenKind::boolean);
    EXPECT_EQ(reader.errorAtToken("it is wrong.").message, "Invalid JSON at line 2, column 9: it is wrong.");
}

TEST(Reader, NestingLimitCountsOpenBrackets) {
    // The limit itself is still allowed: maxDepth open brackets read, and one more is refused. The
    // error points at the bracket that goes too deep, the 1001st character, before any of the
    // closing ones are seen.
    const std::string deepest = std::string(Reader::maxDepth, '[') + std::string(Reader::maxDepth, ']');
    EXPECT_TRUE(Reader(deepest).readValue().has_value());
    const std::string tooDeep = "[" + deepest + "]";
    EXPECT_EQ(Reader(tooDeep).readValue().error().message,
              "Invalid JSON at line 1, column 1001: the value is nested deeper than 1000 levels.");
}

TEST(Reader, FinishRefusesAnythingButWhiteSpace) {
    Reader reader("{} x");
    // Reading a value stops right after it, so the stray x does not disturb skipValue(). A caller
    // that expects a single value has to call finish() to have the rest refused.
    ASSERT_TRUE(reader.skipValue().has_value());
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.finish().error().message,
              "Invalid JSON at line 1, column 4: there is more text after the JSON value.");
}

// Members of plain names and values are read in one step; anything else in them, valid or
// not, is left to the token-at-a-time reading, which must then see exactly what it sees
// alone, down to the error and the token it points at.
TEST(Reader, PlainMembersReadInOneStepAgreeWithTokenAtATime) {
    // Valid and malformed members stand side by side without an expected result, because the test
    // asks just for agreement between the two ways of reading. The last one carries its own comma,
    // which becomes a trailing comma or a doubled one in the surroundings added below.
    const std::vector<std::string> members = {
        R"("a": 1)",
        R"("a":-0)",
        R"("a": 1.50e+3)",
        R"("a" : "plain text")",
        R"("a": true)",
        R"("a": false)",
        R"("a": null)",
        R"("":"")",
        R"("a": "x\"y")",
        R"("a\n": 1)",
        R"("é": 1)",
        R"("a": "é")",
        R"("a": [1, {"b": 2}])",
        R"("a": {"b": 2})",
        R"("a": 01)",
        R"("a": -)",
        R"("a": 1.)",
        R"("a": 1e)",
        R"("a": 1e+)",
        R"("a": .5)",
        R"("a": tru)",
        R"("a": nul)",
        R"("a": truex)",
        R"("a": 1x)",
        R"("a" 1)",
        R"("a":)",
        R"(1: 2)",
        R"("a": "unended)",
        "\"a\": \"tab\there\"",
        "\"a\":\t\r\n 2",
        "\"a\xff\": 1",
        R"("a": "b"  ,)",
    };
    std::vector<std::string> texts;
    // The same member is placed alone, before another member with line breaks around it, after
    // another member, inside an array, and in an object that is never closed. This varies the
    // position in the text, the line count and what follows the member.
    for (const std::string& member : members) {
        for (const std::string& text : {"{" + member + "}", "{\n  " + member + ",\n  \"z\": 2\n}",
                                        "{\"z\": 2, " + member + "}", "[{" + member + "}]", "{" + member})
            texts.push_back(text);
    }
    for (const std::string& text : texts)
        EXPECT_EQ(kelva::testing::walkTokens(text, true), kelva::testing::walkTokens(text, false)) << text;
}
