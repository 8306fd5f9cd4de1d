#include <array>
#include <cstring>

#include "core/text.hpp"
#include "platform/platform.hpp"

namespace kelva::platform {

std::string uniqueSuffix(Platform& platform) {
    std::array<std::byte, 8> bytes{};
    if (!platform.randomBytes(bytes)) {
        // Uniqueness, not secrecy, is what a temporary name needs; the clock will do.
        const auto ticks = platform.monotonicNow().time_since_epoch().count();
        std::memcpy(bytes.data(), &ticks, bytes.size());
    }
    return core::hexText(bytes);
}

core::TimePoint now(Platform& platform) { return core::TimePoint{platform.wallNow(), platform.monotonicNow()}; }

}  // namespace kelva::platform
