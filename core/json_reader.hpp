#pragma once

// A streaming JSON tokenizer over one text that holds exactly one JSON value. It checks
// the structure as it goes (commas, colons, brackets), keeps number literals exactly as
// written, and words every problem as a sentence that names the line and column. The
// record decoders and the flag inspector are both built on it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kelva::core::json {

enum class TokenKind : unsigned char { beginObject, endObject, beginArray, endArray, string, number, boolean, null };

// `text` is the decoded text of a string, the literal of a number as written ("1.50" stays
// "1.50"), "true" or "false" for a boolean, and the bracket or "null" otherwise. It is
// valid until the next call on the reader that produced it.
struct Token {
    TokenKind kind;
    std::string_view text;
};

enum class ValueKind : unsigned char { null, boolean, number, string, array, object };

struct Member;

// One whole JSON value. `text` holds a number's literal, a string's decoded text or
// "true"/"false"; arrays keep their elements and objects their members in input order,
// repeated names included.
struct Value {
    ValueKind kind = ValueKind::null;
    std::string text;
    std::vector<Value> elements;
    std::vector<Member> members;
};

struct Member {
    std::string name;
    Value value;
};

class Reader {
public:
    // Deeper nesting is refused, so every walk over a value, including the destruction of
    // a Value tree, stays well inside a thread's stack.
    static constexpr std::size_t maxDepth = 1000;

    explicit Reader(std::string_view text);

    // The next token. White space, commas and colons are checked and passed over on the
    // way; an object member's name comes back as a string token.
    Result<Token> next();

    // Reads the next member of the object being read, when it is of the common plain kind:
    // a name of plain ASCII and a value that is a number, true, false, null or a string.
    // Returns false, having moved nowhere, for anything else, which next() then reads with
    // every check and error of its own.
    bool nextPlainMember(Token& name, Token& value);

    // Whether the next character other than white space is neither '}' nor ']'; false at
    // the end of the text.
    bool more();

    // The next whole value (after the pending comma or colon, if any) as a tree.
    Result<Value> readValue();

    // The whole value whose first token next() has just returned, as a tree: the rest of it
    // is read when it is an array or an object.
    Result<Value> readValue(const Token& first);

    // Moves the text of `token`, the string that next() returned last, into `out`. A string
    // that needed decoding is handed over without a copy; one read straight from the input
    // is copied once.
    void takeString(const Token& token, std::string& out);

    // Passes over the next whole value and returns its exact text. The texts of the strings
    // within it are not decoded.
    Result<std::string_view> skipValue();

    // Whether only white space remains.
    bool atEnd();

    // Fails unless only white space remains.
    Result<void> finish();

    // An error about the token that next() returned last, such as a value of the wrong type.
    Error errorAtToken(std::string_view problem) const;

private:
    // What the reader expects next, as the position in the grammar.
    enum class Expect : unsigned char {
        topValue,
        topEnded,
        arrayStart,
        arrayValue,
        arrayComma,
        objectStart,
        objectKey,
        objectColon,
        objectValue,
        objectComma,
    };

    void skipSpace();
    bool valueAllowed() const;
    Result<void> prepareForValue();
    Result<Token> readValueToken();
    Result<Token> readName();
    Result<Token> open(TokenKind kind, Expect expect);
    Token close(TokenKind kind);
    void endValue();
    Result<Token> readLiteral(std::string_view literal, TokenKind kind);
    Result<std::string_view> readNumber();
    bool passDigits();
    Error missingDigits(std::string_view problem) const;
    Result<std::string_view> readString();
    Result<std::string_view> readEscapedString(std::size_t start);
    Result<std::string_view> passEscapedString();
    Result<void> readEscape(char*& to);
    Result<void> readUnicodeEscape(std::size_t escapeStart, char*& to);
    char32_t completeSurrogatePair(char32_t high);

    Error errorAt(std::size_t offset, std::string_view problem) const;
    Error unexpected() const;
    Error endOfText() const;
    Error endOfText(std::string_view inside) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t tokenStart_ = 0;
    Expect expect_ = Expect::topValue;
    std::string open_;       // the opening brackets of the values being read, innermost last
    std::string scratch_;    // the decoded text of a string that needed decoding
    bool skipping_ = false;  // within skipValue, which reads no string's text
};

}  // namespace kelva::core::json
