#include "core/json_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "core/byte_scan.hpp"
#include "core/utf.hpp"

namespace kelva::core::json {
namespace {

constexpr std::string_view replacementBytes = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

unsigned char byteAt(std::string_view text, std::size_t index) { return static_cast<unsigned char>(text[index]); }

// Most bytes looked at here are not blanks, and the first comparison tells them apart.
bool isSpace(char c) {
    constexpr std::uint64_t blanks = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r';
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' && (blanks >> byte & 1) != 0;
}

// The index of the first byte at or after `index` that is not white space.
std::size_t pastSpace(std::string_view text, std::size_t index) {
    while (index < text.size() && isSpace(text[index])) ++index;
    return index;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of each hexadecimal digit; notHex for every other byte.
constexpr unsigned char notHex = 0xFF;
constexpr std::array<unsigned char, 256> hexValues = [] {
    std::array<unsigned char, 256> values{};
    values.fill(notHex);
    for (unsigned char i = 0; i < 10; ++i) values['0' + i] = i;
    for (unsigned char i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<unsigned char>(10 + i);
    return values;
}();

bool isHexDigit(char c) { return hexValues[static_cast<unsigned char>(c)] != notHex; }

// The code unit of four hexadecimal digits at the start of `text`, if they are there.
[[gnu::always_inline]] inline std::optional<char32_t> codeUnit(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    const auto digit = [text](std::size_t i) -> char32_t { return hexValues[static_cast<unsigned char>(text[i])]; };
    const char32_t first = digit(0), second = digit(1), third = digit(2), fourth = digit(3);
    if ((first | second | third | fourth) > 15) return std::nullopt;  // one of them is notHex
    return first << 12 | second << 8 | third << 4 | fourth;
}

// What a backslash and the character after it stand for, for the escapes of one
// character; 0 for every other character.
constexpr std::array<char, 128> singleEscapes = [] {
    std::array<char, 128> decoded{};
    decoded['"'] = '"';
    decoded['\\'] = '\\';
    decoded['/'] = '/';
    decoded['b'] = '\b';
    decoded['f'] = '\f';
    decoded['n'] = '\n';
    decoded['r'] = '\r';
    decoded['t'] = '\t';
    return decoded;
}();

// What the escape of one character at the backslash at `index` stands for; 0 for any
// other escape.
char singleEscapeAfter(std::string_view text, std::size_t index) {
    if (index + 1 == text.size()) return 0;
    const unsigned char c = byteAt(text, index + 1);
    return c < 0x80 ? singleEscapes[c] : 0;
}

bool isPlainStringByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Bit i is set when byte i of the sixteen at `from` ends a run of plain string bytes: a
// quotation mark, a backslash, a control character or a byte outside ASCII.
unsigned runEnders(const char* from) { return markedBytes<'"', '\\'>(from); }

// The index of the first byte at or after `index` that is not a plain string byte. Strings
// are most of a flag object, so this looks at sixteen bytes at a time, and is inlined where
// it is called for each name and value.
[[gnu::always_inline]] inline std::size_t endOfPlainBytes(std::string_view text, std::size_t index) {
    for (; text.size() - index >= 16; index += 16)
        if (const unsigned enders = runEnders(text.data() + index))
            return index + static_cast<std::size_t>(std::countr_zero(enders));
    while (index < text.size() && isPlainStringByte(byteAt(text, index))) ++index;
    return index;
}

// Like endOfPlainBytes, and copies the plain bytes to `to` on the way, sixteen at a time:
// it may write up to sixteen bytes past what it copies, which the caller's room allows.
std::size_t copyPlainBytes(std::string_view text, std::size_t index, char*& to) {
    for (; text.size() - index >= 16; index += 16, to += 16) {
        std::memcpy(to, text.data() + index, 16);
        if (const unsigned enders = runEnders(text.data() + index)) {
            const auto plain = static_cast<std::size_t>(std::countr_zero(enders));
            to += plain;
            return index + plain;
        }
    }
    while (index < text.size() && isPlainStringByte(byteAt(text, index))) *to++ = text[index++];
    return index;
}

// Decodes the 64 bytes at `index` to `to` when they hold only plain bytes and escapes of
// one character, and moves `index` past them (and past an escape that ends just after
// them). Otherwise it decodes up to the first byte that needs more care (a quotation mark,
// a control character, a byte outside ASCII or another escape), leaves `index` there and
// answers false. The marks of a block are worked through without reading the text again
// between them, and the loop over them ends once per 64 bytes, so densely escaped text
// (JSON inside a JSON string) decodes without each escape waiting for the search that
// found the one before, or for a mispredicted end of a short loop. The text must hold 129
// bytes from `index`; `to` may be written up to 64 bytes ahead.
[[gnu::always_inline]] inline bool decodeBlock(std::string_view text, std::size_t& index, char*& to) {
    const char* const block = text.data() + index;
    const auto marksAt = [block](unsigned offset) { return std::uint64_t{runEnders(block + offset)} << offset; };
    std::uint64_t marks = marksAt(0) | marksAt(16) | marksAt(32) | marksAt(48);
    std::memcpy(to, block, 64);
    std::size_t done = 0;  // bytes of the block decoded so far
    while (marks != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(marks));
        const auto escaped = static_cast<unsigned char>(block[at + 1]);
        const char decoded = block[at] == '\\' && escaped < 0x80 ? singleEscapes[escaped] : 0;
        to += at - done;
        if (decoded == 0) {
            index += at;
            return false;
        }
        *to++ = decoded;
        done = at + 2;
        std::memcpy(to, block + done, 64);
        marks &= ~(std::uint64_t{3} << at);  // the backslash and the character it escapes
    }
    const std::size_t end = std::max<std::size_t>(done, 64);
    to += end - done;
    index += end;
    return true;
}

bool isClose(char c) { return c == '}' || c == ']'; }

ValueKind valueKindOf(TokenKind kind) {
    switch (kind) {
        case TokenKind::beginObject:
            return ValueKind::object;
        case TokenKind::beginArray:
            return ValueKind::array;
        case TokenKind::string:
            return ValueKind::string;
        case TokenKind::number:
            return ValueKind::number;
        case TokenKind::boolean:
            return ValueKind::boolean;
        default:
            return ValueKind::null;
    }
}

// Where the next element or member value of an open container goes.
Value& nextSlot(Value& container) {
    if (container.kind == ValueKind::array) return container.elements.emplace_back();
    return container.members.back().value;
}

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {}

// Called before nearly every token, so it is kept where every caller can take it in.
inline void Reader::skipSpace() { pos_ = pastSpace(text_, pos_); }

Result<Token> Reader::next() {
    for (;;) {
        skipSpace();
        if (pos_ == text_.size()) return fail(endOfText());
        tokenStart_ = pos_;
        switch (text_[pos_]) {
            case ':':
                if (expect_ != Expect::objectColon) return fail(unexpected());
                ++pos_;
                expect_ = Expect::objectValue;
                continue;
            case ',':
                if (expect_ == Expect::arrayComma) {
                    expect_ = Expect::arrayValue;
                } else if (expect_ == Expect::objectComma) {
                    expect_ = Expect::objectKey;
                } else {
                    return fail(unexpected());
                }
                ++pos_;
                continue;
            case '}':
                if (expect_ != Expect::objectStart && expect_ != Expect::objectComma) return fail(unexpected());
                return close(TokenKind::endObject);
            case ']':
                if (expect_ != Expect::arrayStart && expect_ != Expect::arrayComma) return fail(unexpected());
                return close(TokenKind::endArray);
            case '"':
                if (expect_ == Expect::objectStart || expect_ == Expect::objectKey) return readName();
                [[fallthrough]];
            default:
                if (!valueAllowed()) return fail(unexpected());
                return readValueToken();
        }
    }
}

bool Reader::more() {
    skipSpace();
    return pos_ < text_.size() && !isClose(text_[pos_]);
}

Result<Value> Reader::readValue() {
    if (auto ready = prepareForValue(); !ready) return fail(ready.error());
    const auto first = next();
    if (!first) return fail(first.error());
    return readValue(*first);
}

Result<Value> Reader::readValue(const Token& first) {
    Value root;
    std::vector<Value*> path;  // the containers still open, innermost last
    for (Token token = first;;) {
        if (token.kind == TokenKind::endObject || token.kind == TokenKind::endArray) {
            path.pop_back();
        } else if (expect_ == Expect::objectColon) {  // only a member name leaves the reader here
            path.back()->members.push_back(Member{std::string(token.text), {}});
        } else {
            Value& value = path.empty() ? root : nextSlot(*path.back());
            value.kind = valueKindOf(token.kind);
            if (value.kind == ValueKind::object || value.kind == ValueKind::array) {
                path.push_back(&value);
            } else if (value.kind != ValueKind::null) {
                value.text = token.text;
            }
        }
        if (path.empty()) return root;
        const auto following = next();
        if (!following) return fail(following.error());
        token = *following;
    }
}

void Reader::takeString(const Token& token, std::string& out) {
    // A long decoded text is handed over, room and all; a short one is copied, so the
    // scratch text keeps its room for the next.
    constexpr std::size_t longText = 1 << 16;
    if (token.text.size() >= longText && token.text.data() == scratch_.data()) {
        out = std::move(scratch_);
        scratch_.clear();
    } else {
        out.assign(token.text);
    }
}

Result<std::string_view> Reader::skipValue() {
    if (auto ready = prepareForValue(); !ready) return fail(ready.error());
    const std::size_t start = pos_;
    const std::size_t depth = open_.size();
    skipping_ = true;
    do {
        if (auto token = next(); !token) {
            skipping_ = false;
            return fail(token.error());
        }
    } while (open_.size() > depth);
    skipping_ = false;
    return text_.substr(start, pos_ - start);
}

bool Reader::atEnd() {
    skipSpace();
    return pos_ == text_.size();
}

Result<void> Reader::finish() {
    if (!atEnd()) return fail(errorAt(pos_, "there is more text after the JSON value."));
    return {};
}

Error Reader::errorAtToken(std::string_view problem) const { return errorAt(tokenStart_, problem); }

bool Reader::valueAllowed() const {
    return expect_ == Expect::topValue || expect_ == Expect::arrayStart || expect_ == Expect::arrayValue ||
           expect_ == Expect::objectValue;
}

// Passes over the comma or colon that must come before the next value, and checks that a
// value can start where the reader now is.
Result<void> Reader::prepareForValue() {
    skipSpace();
    if (expect_ == Expect::arrayComma || expect_ == Expect::objectColon) {
        const bool inArray = expect_ == Expect::arrayComma;
        if (pos_ == text_.size()) return fail(endOfText());
        if (text_[pos_] != (inArray ? ',' : ':')) return fail(unexpected());
        ++pos_;
        expect_ = inArray ? Expect::arrayValue : Expect::objectValue;
        skipSpace();
    }
    if (pos_ == text_.size()) return fail(endOfText());
    if (!valueAllowed() || isClose(text_[pos_])) return fail(unexpected());
    return {};
}

Result<Token> Reader::readValueToken() {
    const char c = text_[pos_];
    switch (c) {
        case '{':
            return open(TokenKind::beginObject, Expect::objectStart);
        case '[':
            return open(TokenKind::beginArray, Expect::arrayStart);
        case 't':
            return readLiteral("true", TokenKind::boolean);
        case 'f':
            return readLiteral("false", TokenKind::boolean);
        case 'n':
            return readLiteral("null", TokenKind::null);
        case '"': {
            const auto text = readString();
            if (!text) return fail(text.error());
            endValue();
            return Token{TokenKind::string, *text};
        }
        default:
            if (c == '-' || isDigit(c)) {
                const auto literal = readNumber();
                if (!literal) return fail(literal.error());
                endValue();
                return Token{TokenKind::number, *literal};
            }
            if (pos_ == 0 && text_.starts_with(byteOrderMark))
                return fail(errorAt(pos_, "the text starts with a byte-order mark, which JSON does not allow."));
            return fail(unexpected());
    }
}

Result<Token> Reader::readName() {
    const auto name = readString();
    if (!name) return fail(name.error());
    expect_ = Expect::objectColon;
    return Token{TokenKind::string, *name};
}

Result<Token> Reader::open(TokenKind kind, Expect expect) {
    if (open_.size() == maxDepth)
        return fail(errorAt(pos_, "the value is nested deeper than " + std::to_string(maxDepth) + " levels."));
    open_ += text_[pos_];
    expect_ = expect;
    return Token{kind, text_.substr(pos_++, 1)};
}

Token Reader::close(TokenKind kind) {
    open_.pop_back();
    endValue();
    return Token{kind, text_.substr(pos_++, 1)};
}

void Reader::endValue() {
    if (open_.empty()) {
        expect_ = Expect::topEnded;
    } else {
        expect_ = open_.back() == '[' ? Expect::arrayComma : Expect::objectComma;
    }
}

Result<Token> Reader::readLiteral(std::string_view literal, TokenKind kind) {
    if (!text_.substr(pos_).starts_with(literal)) return fail(errorAt(pos_, "expected true, false or null."));
    const auto text = text_.substr(pos_, literal.size());
    pos_ += literal.size();
    endValue();
    return Token{kind, text};
}

Result<std::string_view> Reader::readNumber() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && isDigit(text_[pos_]))
            return fail(errorAt(pos_ - 1, "a number must not start with a zero followed by more digits."));
    } else if (!passDigits()) {
        return fail(missingDigits("a minus sign must be followed by a digit."));
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (!passDigits()) return fail(missingDigits("a decimal point must be followed by a digit."));
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!passDigits()) return fail(missingDigits("an exponent must have at least one digit."));
    }
    return text_.substr(start, pos_ - start);
}

// Passes over a run of digits; false when there is none.
bool Reader::passDigits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    return pos_ != start;
}

// Where a number lacks the digits it needs; `problem` says what is wrong when the text
// goes on.
Error Reader::missingDigits(std::string_view problem) const {
    if (pos_ == text_.size()) return endOfText("a number");
    return errorAt(pos_, problem);
}

// Most strings hold no escape and only valid UTF-8; they are returned as a view of the
// input without copying. The others are decoded into the scratch text.
Result<std::string_view> Reader::readString() {
    const std::size_t start = ++pos_;
    for (;;) {
        pos_ = endOfPlainBytes(text_, pos_);
        if (pos_ == text_.size()) break;
        const unsigned char c = byteAt(text_, pos_);
        if (c == '"') {
            ++pos_;
            return text_.substr(start, pos_ - 1 - start);
        }
        if (c == '\\' || c < 0x20) break;
        const std::size_t length = validUtf8Length(text_.substr(pos_));
        if (length == 0) break;
        pos_ += length;
    }
    if (skipping_) return passEscapedString();
    return readEscapedString(start);
}

// A flag object is mostly members of plain ASCII names and values, so they are read in one
// pass over the bytes, without a token at a time; a string value that needs decoding is
// decoded, and a number read, as next() would. Whatever is not such a member is left where
// it starts to next(), which reads it with every check and error of its own; so this only
// ever accepts what next() would read the same way.
bool Reader::nextPlainMember(Token& name, Token& value) {
    if (expect_ != Expect::objectStart && expect_ != Expect::objectComma) return false;
    const std::string_view text = text_;
    const auto isAt = [text](std::size_t index, char c) { return index < text.size() && text[index] == c; };
    std::size_t at = pastSpace(text, pos_);
    if (expect_ == Expect::objectComma) {
        if (!isAt(at, ',')) return false;
        at = pastSpace(text, at + 1);
    }
    if (!isAt(at, '"')) return false;
    const std::size_t nameEnd = endOfPlainBytes(text, at + 1);
    if (!isAt(nameEnd, '"')) return false;
    const std::string_view nameText = text.substr(at + 1, nameEnd - at - 1);
    at = pastSpace(text, nameEnd + 1);
    if (!isAt(at, ':')) return false;
    at = pastSpace(text, at + 1);
    if (at == text.size()) return false;
    const std::size_t valueStart = at;
    const std::size_t start = std::exchange(pos_, at);
    // Escapes, characters outside ASCII and numbers are read by next()'s own readers.
    const auto readBy = [this, start](Result<std::string_view> read) -> std::optional<std::string_view> {
        if (!read) pos_ = start;
        return read ? std::optional(*read) : std::nullopt;
    };
    std::optional<std::string_view> valueText;
    TokenKind kind = TokenKind::string;
    if (const char c = text[at]; c == '"') {
        if (const std::size_t end = endOfPlainBytes(text, at + 1); isAt(end, '"')) {
            valueText = text.substr(at + 1, end - at - 1);
            pos_ = end + 1;
        } else {
            valueText = readBy(readString());
        }
    } else if (c == '-' || isDigit(c)) {
        kind = TokenKind::number;
        valueText = readBy(readNumber());
    } else {
        using namespace std::literals;
        const std::string_view literal = c == 't' ? "true"sv : c == 'f' ? "false"sv : c == 'n' ? "null"sv : ""sv;
        if (!literal.empty() && text.substr(at).starts_with(literal)) {
            kind = c == 'n' ? TokenKind::null : TokenKind::boolean;
            valueText = text.substr(at, literal.size());
            pos_ = at + literal.size();
        } else {
            pos_ = start;
        }
    }
    if (!valueText) return false;
    name = Token{TokenKind::string, nameText};
    value = Token{kind, *valueText};
    tokenStart_ = valueStart;
    expect_ = Expect::objectComma;
    return true;
}

// Passes over the rest of a string that would need decoding, with the same checks and the
// same errors as decoding it, when nobody reads its text.
Result<std::string_view> Reader::passEscapedString() {
    for (;;) {
        pos_ = endOfPlainBytes(text_, pos_);
        if (pos_ == text_.size()) return fail(endOfText("a string"));
        const unsigned char c = byteAt(text_, pos_);
        if (c == '"') {
            ++pos_;
            return std::string_view{};
        }
        if (c < 0x20) return fail(errorAt(pos_, "a control character in a string must be written as an escape."));
        if (c != '\\') {
            ++pos_;  // outside ASCII: any byte is read, and a broken one decodes as U+FFFD
        } else {
            char discarded[4];
            char* to = discarded;
            if (auto escape = readEscape(to); !escape) return fail(escape.error());
        }
    }
}

// Decodes into the scratch text through a pointer, made long enough beforehand for the
// rest of the input: no escape stands for more bytes than it is written with, a byte that
// starts no valid character becomes the three bytes of U+FFFD, and the room for three
// bytes per byte of input also covers the sixteen that copying plain bytes may write ahead.
// So a long text full of escaped quotation marks (JSON inside a JSON string) decodes at
// about the speed of a copy. The plain start of the string is copied the same way, from
// its first byte again.
Result<std::string_view> Reader::readEscapedString(std::size_t start) {
    std::optional<Error> failure;
    const std::size_t bound = 3 * (text_.size() - start);
    scratch_.clear();
    scratch_.resize_and_overwrite(bound, [&](char* const out, std::size_t) {
        // The text and the position are kept in locals: a store through `to` might, for all
        // the compiler knows, change the reader's own members, which it would then read
        // again after every byte written.
        const std::string_view text = text_;
        std::size_t at = start;
        char* to = out;
        for (;;) {
            while (text.size() - at >= 129 && decodeBlock(text, at, to)) {
            }
            at = copyPlainBytes(text, at, to);
            if (at == text.size()) {
                failure = endOfText("a string");
                break;
            }
            const unsigned char c = byteAt(text, at);
            if (c == '"') {
                ++at;
                break;
            }
            if (c < 0x20) {
                failure = errorAt(at, "a control character in a string must be written as an escape.");
                break;
            }
            if (c == '\\') {
                pos_ = at;
                auto escape = readEscape(to);
                at = pos_;
                if (!escape) {
                    failure = std::move(escape.error());
                    break;
                }
                continue;
            }
            const std::size_t length = validUtf8Length(text.substr(at));
            const auto character = length == 0 ? replacementBytes : text.substr(at, length);
            to = std::ranges::copy(character, to).out;
            at += std::max<std::size_t>(length, 1);
        }
        pos_ = at;
        return static_cast<std::size_t>(to - out);
    });
    if (failure) return fail(std::move(*failure));
    return std::string_view(scratch_);
}

// The escape at the backslash at the reader, written to `to`. It and what it calls are
// inlined into the decoding loops, where the calls cost more than the decoding.
[[gnu::always_inline]] inline Result<void> Reader::readEscape(char*& to) {
    const std::size_t escapeStart = pos_;
    if (const char decoded = singleEscapeAfter(text_, pos_)) {
        *to++ = decoded;
        pos_ += 2;
        return {};
    }
    if (pos_ + 1 == text_.size()) return fail(endOfText("a string"));
    if (text_[pos_ + 1] != 'u')
        return fail(errorAt(escapeStart, "a backslash in a string must be followed by one of \" \\ / b f n r t u."));
    pos_ += 2;
    return readUnicodeEscape(escapeStart, to);
}

[[gnu::always_inline]] inline Result<void> Reader::readUnicodeEscape(std::size_t escapeStart, char*& to) {
    const auto unit = codeUnit(text_.substr(pos_));
    if (!unit) {
        if (!std::ranges::all_of(text_.substr(pos_, 4), isHexDigit))
            return fail(errorAt(escapeStart, "\\u in a string must be followed by four hexadecimal digits."));
        return fail(endOfText("a string"));
    }
    pos_ += 4;
    char32_t codePoint = *unit;
    if (codePoint >= 0xD800 && codePoint < 0xE000) codePoint = completeSurrogatePair(codePoint);
    to = putUtf8(to, codePoint);
    return {};
}

// A high surrogate followed by an escaped low surrogate makes one character. Any other
// surrogate stands alone and becomes U+FFFD; what follows it is then read on its own.
char32_t Reader::completeSurrogatePair(char32_t high) {
    const auto rest = text_.substr(pos_);
    if (high >= 0xDC00 || !rest.starts_with("\\u")) return replacementCharacter;
    const auto low = codeUnit(rest.substr(2));
    if (!low || *low < 0xDC00 || *low >= 0xE000) return replacementCharacter;
    pos_ += 6;
    return 0x10000 + ((high - 0xD800) << 10) + (*low - 0xDC00);
}

// Lines count from 1; columns count characters, not bytes, from 1.
Error Reader::errorAt(std::size_t offset, std::string_view problem) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 1;
        } else if ((byteAt(text_, i) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return Error{"Invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                 std::string(problem)};
}

// What was expected where the reader stands, said about the character found there.
Error Reader::unexpected() const {
    std::string_view problem;
    switch (expect_) {
        case Expect::topValue:
            problem = "expected a value.";
            break;
        case Expect::topEnded:
            problem = "there is more text after the JSON value.";
            break;
        case Expect::arrayStart:
            problem = "expected a value or ']'.";
            break;
        case Expect::arrayValue:
            problem = "expected a value after ','.";
            break;
        case Expect::arrayComma:
            problem = "expected ',' or ']' after an array element.";
            break;
        case Expect::objectStart:
            problem = "expected a member name in double quotes or '}'.";
            break;
        case Expect::objectKey:
            problem = "expected a member name in double quotes after ','.";
            break;
        case Expect::objectColon:
            problem = "expected ':' after an object member name.";
            break;
        case Expect::objectValue:
            problem = "expected a value after ':'.";
            break;
        case Expect::objectComma:
            problem = "expected ',' or '}' after an object member.";
            break;
    }
    return errorAt(pos_, problem);
}

Error Reader::endOfText() const {
    if (expect_ == Expect::topValue) return Error{"Invalid JSON: the text is empty."};
    if (expect_ == Expect::topEnded) return Error{"Invalid JSON: the text holds nothing after its value."};
    return endOfText(open_.back() == '[' ? "an array" : "an object");
}

Error Reader::endOfText(std::string_view inside) const {
    return Error{"Invalid JSON: the text ends inside " + std::string(inside) + "."};
}

}  // namespace kelva::core::json
