// Measures arbitrary bytes as a PresentMon capture, for one process and for any process,
// in one piece and in small pieces. Both readings must agree, and every accepted capture
// must describe one plausible 60-second stream.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "player/frame_stats.hpp"

namespace {

using namespace kelva;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::uint32_t pid : {0u, 1234u}) {
        kelva::player::TextSource whole(text);
        const auto once = kelva::player::measurePlayer(whole, pid);
        kelva::player::TextSource pieces(text, size == 0 ? 1 : 1 + data[size - 1] % (size < 1024 ? 7 : 4096));
        const auto again = kelva::player::measurePlayer(pieces, pid);
        require(once.has_value() == again.has_value());
        if (!once) {
            require(once.error().message == again.error().message);
            require(!once.error().message.empty() && once.error().message.back() == '.');
            continue;
        }
        require(*once == *again);
        const kelva::core::Stats& stats = *once;
        require(stats.Seconds >= 59 && stats.Seconds <= 61);
        require(std::isfinite(stats.FPS) && stats.FPS >= 100 / 61.0);
        require(std::isfinite(stats.Low) && stats.Low > 0);
        require(stats.Low <= stats.FPS * (1 + 1e-9));  // the slowest frames are never faster than the average
    }
    return 0;
}
