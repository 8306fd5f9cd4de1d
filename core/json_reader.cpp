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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The code unit of four hexadecimal digits at the start of `text`, if they are there.
std::optional<char32_t> codeUnit(std::string_view text) {
    if (text.size() < 4) return std::nullopt;
    char32_t unit = 0;
    for (const char c : text.substr(0, 4)) {
        const auto digit = hexDigit(c);
        if (!digit) return std::nullopt;
        unit = unit * 16 + *digit;
    }
    return unit;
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
// are most of a flag object, so this looks at sixteen bytes at a time.
std::size_t endOfPlainBytes(std::string_view text, std::size_t index) {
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
inline void Reader::skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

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
    } else if (auto digits = readDigits("a minus sign must be followed by a digit."); !digits) {
        return fail(digits.error());
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (auto digits = readDigits("a decimal point must be followed by a digit."); !digits)
            return fail(digits.error());
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (auto digits = readDigits("an exponent must have at least one digit."); !digits) return fail(digits.error());
    }
    return text_.substr(start, pos_ - start);
}

// One or more digits; `problem` says what is wrong when there is none.
Result<void> Reader::readDigits(std::string_view problem) {
    if (pos_ == text_.size()) return fail(endOfText("a number"));
    if (!isDigit(text_[pos_])) return fail(errorAt(pos_, problem));
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    return {};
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
// decoded as next() would. Whatever is not such a member is left where it starts to
// next(), which reads it with every check and error of its own; so this only ever accepts
// what next() would read the same way.
bool Reader::nextPlainMember(Token& name, Token& value) {
    const std::size_t start = pos_;
    const auto leave = [&] {
        pos_ = start;
        return false;
    };
    const auto at = [&](char c) { return pos_ < text_.size() && text_[pos_] == c; };
    // The text of a string of plain ASCII at the reader, which moves past it; none for any
    // other string.
    const auto plainString = [&]() -> std::optional<std::string_view> {
        const std::size_t end = endOfPlainBytes(text_, pos_ + 1);
        if (end == text_.size() || text_[end] != '"') return std::nullopt;
        const std::string_view text = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return text;
    };
    skipSpace();
    if (expect_ == Expect::objectComma) {
        if (!at(',')) return leave();
        ++pos_;
        skipSpace();
    } else if (expect_ != Expect::objectStart) {
        return leave();
    }
    if (!at('"')) return leave();
    const auto nameText = plainString();
    if (!nameText) return leave();
    skipSpace();
    if (!at(':')) return leave();
    ++pos_;
    skipSpace();
    if (pos_ == text_.size()) return leave();
    const std::size_t valueStart = pos_;
    const char c = text_[pos_];
    std::string_view valueText;
    TokenKind kind = TokenKind::string;
    // Escapes and characters outside ASCII are decoded, and numbers read, as next() does.
    const auto take = [&](Result<std::string_view> read) {
        if (read) valueText = *read;
        return read.has_value();
    };
    if (c == '"') {
        if (const auto plain = plainString()) {
            valueText = *plain;
        } else if (!take(readString())) {
            return leave();
        }
    } else if (c == '-' || isDigit(c)) {
        kind = TokenKind::number;
        if (!take(readNumber())) return leave();
    } else {
        const std::string_view rest = text_.substr(pos_);
        const std::string_view literal = rest.starts_with("true")    ? "true"
                                         : rest.starts_with("false") ? "false"
                                         : rest.starts_with("null")  ? "null"
                                                                     : "";
        if (literal.empty()) return leave();
        kind = c == 'n' ? TokenKind::null : TokenKind::boolean;
        valueText = rest.substr(0, literal.size());
        pos_ += literal.size();
    }
    name = Token{TokenKind::string, *nameText};
    value = Token{kind, valueText};
    tokenStart_ = valueStart;
    endValue();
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
        } else if (singleEscapeAfter(text_, pos_) != 0) {
            pos_ += 2;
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
// about the speed of a copy.
Result<std::string_view> Reader::readEscapedString(std::size_t start) {
    std::optional<Error> failure;
    const std::size_t bound = (pos_ - start) + 3 * (text_.size() - pos_);
    scratch_.clear();
    scratch_.resize_and_overwrite(bound, [&](char* const out, std::size_t) {
        char* to = std::ranges::copy(text_.substr(start, pos_ - start), out).out;
        for (;;) {
            pos_ = copyPlainBytes(text_, pos_, to);
            if (pos_ == text_.size()) {
                failure = endOfText("a string");
                break;
            }
            const unsigned char c = byteAt(text_, pos_);
            if (c == '"') {
                ++pos_;
                break;
            }
            if (c < 0x20) {
                failure = errorAt(pos_, "a control character in a string must be written as an escape.");
                break;
            }
            if (c == '\\') {
                if (const char decoded = singleEscapeAfter(text_, pos_)) {
                    *to++ = decoded;
                    pos_ += 2;
                } else if (auto escape = readEscape(to); !escape) {
                    failure = std::move(escape.error());
                    break;
                }
                continue;
            }
            const std::size_t length = validUtf8Length(text_.substr(pos_));
            const auto character = length == 0 ? replacementBytes : text_.substr(pos_, length);
            to = std::ranges::copy(character, to).out;
            pos_ += std::max<std::size_t>(length, 1);
        }
        return static_cast<std::size_t>(to - out);
    });
    if (failure) return fail(std::move(*failure));
    return std::string_view(scratch_);
}

Result<void> Reader::readEscape(char*& to) {
    const std::size_t escapeStart = pos_;
    if (pos_ + 1 == text_.size()) return fail(endOfText("a string"));
    const char c = text_[pos_ + 1];
    pos_ += 2;
    switch (c) {
        case '"':
            *to++ = '"';
            return {};
        case '\\':
            *to++ = '\\';
            return {};
        case '/':
            *to++ = '/';
            return {};
        case 'b':
            *to++ = '\b';
            return {};
        case 'f':
            *to++ = '\f';
            return {};
        case 'n':
            *to++ = '\n';
            return {};
        case 'r':
            *to++ = '\r';
            return {};
        case 't':
            *to++ = '\t';
            return {};
        case 'u':
            return readUnicodeEscape(escapeStart, to);
        default:
            return fail(
                errorAt(escapeStart, "a backslash in a string must be followed by one of \" \\ / b f n r t u."));
    }
}

Result<void> Reader::readUnicodeEscape(std::size_t escapeStart, char*& to) {
    const auto digits = text_.substr(pos_, 4);
    for (const char c : digits)
        if (!hexDigit(c))
            return fail(errorAt(escapeStart, "\\u in a string must be followed by four hexadecimal digits."));
    if (digits.size() < 4) return fail(endOfText("a string"));
    pos_ += 4;
    char32_t codePoint = *codeUnit(digits);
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
