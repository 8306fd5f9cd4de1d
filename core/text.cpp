/*
 * Trims text and tests its shape by comparing bytes, so the locale plays no part, and spells bytes
 * out as hexadecimal. Trimming takes one white-space character at a time off each end until none
 * is found. Its result is a view into the caller's text, which must outlive it.
 */
#include "core/text.hpp"

#include <algorithm>
#include <array>

namespace kelva::core {
namespace {

// Byte length of the white-space character at the start of `text`, or 0.
std::size_t leadingSpace(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 17> wide = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F"};
    static constexpr std::array<std::string_view, 2> more = {"\u205F", "\u3000"};
    for (std::string_view space : wide)
        if (text.starts_with(space)) return space.size();
    for (std::string_view space : more)
        if (text.starts_with(space)) return space.size();
    return 0;
}

// Byte length of the white-space character at the end of `text`, or 0.
std::size_t trailingSpace(std::string_view text) {
    // The listed characters take at most three UTF-8 bytes. The match must fill the whole tail: in
    // " x" the two-byte tail starts with a space of length 1, not 2, so nothing is trimmed.
    for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length) {
        const std::string_view tail = text.substr(text.size() - length);
        if (leadingSpace(tail) == length) return length;
    }
    return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string_view trimSpace(std::string_view text) {
    while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
    return text;
}

bool isPlaceID(std::string_view text) {
    // Nineteen digits always fit an unsigned 64-bit integer, but 9999999999999999999 overflows a
    // signed one.
    return !text.empty() && text.size() <= 19 && text[0] != '0' && std::ranges::all_of(text, isDigit);
}

bool isVersionFolderName(std::string_view text) {
    constexpr std::string_view prefix = "version-";
    // The size must exceed the prefix, because all_of is true for an empty rest and would accept a
    // bare "version-".
    return text.size() > prefix.size() && text.starts_with(prefix) &&
           std::ranges::all_of(text.substr(prefix.size()), isHexDigit);
}

std::string hexText(std::span<const std::byte> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        // Byte 0x3f gives index 3, then 15, so "3f".
        text += digits[std::to_integer<int>(b) >> 4];
        text += digits[std::to_integer<int>(b) & 15];
    }
    return text;
}

}  // namespace kelva::core
