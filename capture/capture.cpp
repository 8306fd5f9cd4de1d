#include "capture/capture.hpp"

#include <thread>

#include "capture/runs.hpp"
#include "core/text.hpp"
#include "player/detection.hpp"
#include "player/presentmon.hpp"

namespace kelva::capture {
namespace {

// PresentMon waits this long before it records; the run's date is when recording began.
constexpr std::chrono::seconds startDelay{5};

// Runs on its own thread with its own copies; touches nothing of the window thread's.
void captureTask(platform::Platform& platform, std::uint32_t pid, core::Run run, std::promise<Outcome> done) {
    auto stats = player::capture(platform, pid);
    Outcome finished{std::move(run), std::nullopt};
    if (stats) {
        finished.run.Stats = *stats;
    } else {
        finished.err = stats.error();
    }
    done.set_value(std::move(finished));
}

}  // namespace

std::int64_t Capture::elapsedSeconds(platform::Platform& platform) const {
    if (!running()) return 0;
    const auto since = platform.monotonicNow() - captureStart.monotonic;
    return std::chrono::duration_cast<std::chrono::seconds>(since).count() - startDelay.count();
}

core::Result<void> Capture::start(const state::Store& store, launch::LaunchTracker& tracker, const core::State& stored,
                                  std::string_view scenario) {
    platform::Platform& platform = *store.platform;
    const core::Player player = player::detect(store);
    if (running() || result) return core::fail("Finish the previous capture first.");
    const auto tracked = tracker.observe(player, platform::now(platform));
    if (!tracked || tracked->Game.empty())
        return core::fail("Launch one favorite from Kelvadrome and wait for the game to load.");
    core::Run run = *tracked;
    run.Scenario = std::string(core::trimSpace(scenario));
    if (auto ok = checkRun(stored, run); !ok) return core::fail(ok.error());
    if (player::presentMon(platform).empty()) return core::fail("PresentMon Console is not available.");

    captureStart = platform::now(platform);
    run.Date = rfc3339(platform, captureStart.wall + startDelay);
    failure.clear();
    std::promise<Outcome> done;
    captureDone = done.get_future();
    // Detached: closing the window must not wait for a measurement in progress.
    std::thread(captureTask, std::ref(platform), player.PID, std::move(run), std::move(done)).detach();
    return {};
}

void Capture::pollCapture() {
    if (!captureDone || captureDone->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    Outcome finished = captureDone->get();
    captureDone.reset();
    if (finished.err) {
        failure = finished.err->message;
    } else {
        result = std::move(finished.run);
    }
}

core::Result<core::State> Capture::record(const state::Store& store, core::State stored, std::optional<double> ping,
                                          bool changed) {
    if (!result) return core::fail("No measurement available.");
    core::Run run = *result;
    run.Ping = ping;
    // On any refusal the measured run keeps waiting, so the user can mend the ping.
    if (auto ok = capture::record(stored, changed, run); !ok) return core::fail(ok.error());
    if (auto saved = store.save(stored); !saved) return core::fail(saved.error());
    result.reset();
    return stored;
}

core::Result<core::State> Capture::discard(const state::Store& store, core::State stored) {
    if (running()) return core::fail("Wait for the capture to finish.");
    if (result) {
        result.reset();
    } else {
        stored.Pending.reset();
    }
    if (auto saved = store.save(stored); !saved) return core::fail(saved.error());
    return stored;
}

}  // namespace kelva::capture
