#include <array>
#include <cstring>

#include "core/text.hpp"
#include "platform/platform.hpp"

namespace kelva::platform {
namespace {

constexpr std::size_t suffixBytes = 8;

}  // namespace

std::string uniqueSuffix(Platform& platform) {
    std::array<std::byte, suffixBytes> bytes{};
    if (!platform.randomBytes(bytes)) {
        // Uniqueness, not secrecy, is what a temporary name needs; the clock will do.
        const auto ticks = platform.monotonicNow().time_since_epoch().count();
        std::memcpy(bytes.data(), &ticks, bytes.size());
    }
    return core::hexText(bytes);
}

bool isUniqueSuffix(std::string_view text) {
    return text.size() == 2 * suffixBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

core::TimePoint now(Platform& platform) { return core::TimePoint{platform.wallNow(), platform.monotonicNow()}; }

}  // namespace kelva::platform
