#include "core/utf.hpp"

#include <algorithm>

namespace kelva::core {
namespace {

unsigned char byteAt(std::string_view text, std::size_t index) { return static_cast<unsigned char>(text[index]); }

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    out += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
}

}  // namespace

// Paths are built from UTF-8 explicitly: the narrow constructor would use the ANSI code
// page on Windows and mangle any name outside it.
Path pathFromUtf8(std::string_view text) { return Path(std::u8string(text.begin(), text.end())); }

std::string utf8(const Path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::size_t validUtf8Length(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned char lead = byteAt(text, 0);
    if (lead < 0x80) return 1;
    // The range of the second byte depends on the lead byte: it is what rules out overlong
    // forms, surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || !inRange(byteAt(text, 1), low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!inRange(byteAt(text, i), 0x80, 0xBF)) return 0;
    return length;
}

char32_t decodeUtf8(std::string_view character) {
    static constexpr char32_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t codePoint = byteAt(character, 0) & leadBits[character.size()];
    for (std::size_t i = 1; i < character.size(); ++i) codePoint = codePoint << 6 | (byteAt(character, i) & 0x3F);
    return codePoint;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    char bytes[4];
    out.append(bytes, putUtf8(bytes, codePoint));
}

// Messages between the page and the native side are mostly ASCII, often megabytes of it:
// runs of ASCII are converted eight units at a time, everything else one character at a
// time.
std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.size() - i >= 8 && std::ranges::all_of(text.substr(i, 8), [](char16_t unit) { return unit < 0x80; })) {
            for (const char16_t unit : text.substr(i, 8)) out += static_cast<char>(unit);
            i += 8;
            continue;
        }
        const char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            i += 2;
        } else {
            appendUtf8(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? replacementCharacter : unit);
            ++i;
        }
    }
    return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
        if (text.size() >= 8 && std::ranges::all_of(text.substr(0, 8), ascii)) {
            for (const char c : text.substr(0, 8)) out += static_cast<char16_t>(c);
            text.remove_prefix(8);
            continue;
        }
        const std::size_t length = validUtf8Length(text);
        appendUtf16(out, length == 0 ? replacementCharacter : decodeUtf8(text.substr(0, length)));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

}  // namespace kelva::core
