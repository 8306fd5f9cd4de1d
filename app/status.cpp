#include "app/application.hpp"
#include "graphics/catalog.hpp"
#include "graphics/presets.hpp"
#include "player/detection.hpp"
#include "player/presentmon.hpp"

namespace kelva::app {

core::Status Application::refresh() {
    platform::Platform& system = *store.platform;
    capture.pollCapture();
    core::Status snapshot;
    snapshot.Player = player::detect(store);
    snapshot.Catalog = graphics::buildCatalog(snapshot.Player.Build);
    snapshot.Available["Default"] = true;
    for (const char* preset : {"Performance", "Balanced"}) {
        snapshot.Available[preset] = graphics::settings(snapshot.Catalog, preset, std::nullopt).has_value();
    }
    snapshot.Elapsed = capture.elapsedSeconds(system);
    snapshot.Tool = !player::presentMon(system).empty();
    snapshot.Launched = launch.observe(snapshot.Player, platform::now(system));
    snapshot.Result = capture.result;
    snapshot.Capturing = capture.running();
    snapshot.Failure = capture.failure;
    return snapshot;
}

}  // namespace kelva::app
