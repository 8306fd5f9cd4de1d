#include <array>
#include <cstring>

#include "platform/platform.hpp"

namespace kelva {

// Paths are built from UTF-8 explicitly: the narrow constructor would use the ANSI code
// page on Windows and mangle any name outside it.
Path pathFromUtf8(std::string_view text) { return Path(std::u8string(text.begin(), text.end())); }

std::string utf8(const Path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kelva

namespace kelva {

std::string hexText(std::span<const std::byte> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::byte b : bytes) {
        text += digits[std::to_integer<int>(b) >> 4];
        text += digits[std::to_integer<int>(b) & 15];
    }
    return text;
}

std::string uniqueSuffix(Platform& platform) {
    std::array<std::byte, 8> bytes{};
    if (!platform.randomBytes(bytes)) {
        // Uniqueness, not secrecy, is what a temporary name needs; the clock will do.
        const auto ticks = platform.monotonicNow().time_since_epoch().count();
        std::memcpy(bytes.data(), &ticks, bytes.size());
    }
    return hexText(bytes);
}

}  // namespace kelva
