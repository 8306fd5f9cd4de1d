#pragma once

// Text is UTF-8 everywhere in the program. These are the one home of its conversions: to
// and from the UTF-16 of Windows and the web view, to and from paths, and the check of one
// character, so that every place that meets broken text treats it the same way.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelva::core {

using Path = std::filesystem::path;

inline constexpr char32_t replacementCharacter = 0xFFFD;

// UTF-8 text to a path and back, the same on every system.
Path pathFromUtf8(std::string_view text);
std::string utf8(const Path& path);

// The length of the valid UTF-8 character at the start of `text`: 1 to 4, or 0 when `text`
// is empty or does not start with a valid character (surrogates and overlong forms are
// not valid).
std::size_t validUtf8Length(std::string_view text);

// The code point of one valid UTF-8 character, all of whose bytes `character` holds.
char32_t decodeUtf8(std::string_view character);

// Writes one code point as UTF-8 at `to`, which has room for four bytes, and returns the
// end of what it wrote. Inline, as the JSON reader decodes escapes with it.
inline char* putUtf8(char* to, char32_t codePoint) {
    const auto byte = [&to](char32_t bits) { *to++ = static_cast<char>(bits); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | (codePoint >> 18));
        byte(0x80 | ((codePoint >> 12) & 0x3F));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
    return to;
}

void appendUtf8(std::string& out, char32_t codePoint);

// UTF-16 to UTF-8; an unpaired surrogate stands for U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// UTF-8 to UTF-16; each byte that starts no valid UTF-8 character stands for U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace kelva::core
