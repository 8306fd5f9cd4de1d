#include "app/application.hpp"
#include "graphics/catalog.hpp"
#include "graphics/presets.hpp"
#include "player/presentmon.hpp"

namespace kelva {

// PresentMon's start delay: the elapsed seconds run from -5 to 0 before recording begins.
constexpr std::int64_t recordingDelaySeconds = 5;

TimePoint application::now() const { return TimePoint{platform->wallNow(), platform->monotonicNow()}; }

status application::refresh() {
    pollCapture();
    status snapshot;
    snapshot.Player = detect();
    snapshot.Catalog = buildCatalog(snapshot.Player.Build);
    snapshot.Available["Default"] = true;
    for (const char* preset : {"Performance", "Balanced"}) {
        snapshot.Available[preset] = settings(snapshot.Catalog, preset, std::nullopt).has_value();
    }
    if (captureDone) {
        const auto running = platform->monotonicNow() - captureStart.monotonic;
        snapshot.Elapsed = std::chrono::duration_cast<std::chrono::seconds>(running).count() - recordingDelaySeconds;
    }
    snapshot.Tool = !presentMon(*platform).empty();
    snapshot.Launched = launch.observe(snapshot.Player, now());
    snapshot.Result = result;
    snapshot.Capturing = captureDone.has_value();
    snapshot.Failure = failure;
    return snapshot;
}

}  // namespace kelva
