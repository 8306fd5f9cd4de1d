// The capture, record and discard actions: one measurement at a time runs on its own
// thread, and the window thread picks up its outcome without ever waiting for it.

#include <thread>

#include "app/application.hpp"
#include "app/text.hpp"
#include "benchmark/runs.hpp"
#include "player/presentmon.hpp"

namespace kelva {
namespace {

// PresentMon waits this long before it records; the run's date is when recording began.
constexpr std::chrono::seconds startDelay{5};

// Runs on its own thread with its own copies; touches nothing of the application.
void captureTask(Platform& platform, std::uint32_t pid, Run run, std::promise<outcome> done) {
    auto stats = capture(platform, pid);
    outcome finished{std::move(run), std::nullopt};
    if (stats) {
        finished.run.Stats = *stats;
    } else {
        finished.err = stats.error();
    }
    done.set_value(std::move(finished));
}

}  // namespace

Result<Reply> application::handleCapture(const State& stored, const request& req) {
    const Player player = detect();
    if (captureDone || result) return fail("Finish the previous capture first.");
    const auto tracked = launch.observe(player, now());
    if (!tracked || tracked->Game.empty()) return fail("Launch one favorite from Kelvadrome and wait for the game to load.");
    Run run = *tracked;
    run.Scenario = std::string(trimSpace(req.Scenario));
    if (auto ok = checkRun(stored, run); !ok) return fail(ok.error());
    if (presentMon(*platform).empty()) return fail("PresentMon Console is not available.");

    captureStart = now();
    run.Date = rfc3339(*platform, captureStart.wall + startDelay);
    failure.clear();
    std::promise<outcome> done;
    captureDone = done.get_future();
    // Detached: closing the window must not wait for a measurement in progress.
    std::thread(captureTask, std::ref(*platform), player.PID, std::move(run), std::move(done)).detach();
    return Reply();
}

void application::pollCapture() {
    if (!captureDone || captureDone->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    outcome finished = captureDone->get();
    captureDone.reset();
    if (finished.err) {
        failure = finished.err->message;
    } else {
        result = std::move(finished.run);
    }
}

Result<Reply> application::handleRecord(State stored, const request& req) {
    if (!result) return fail("No measurement available.");
    Run run = *result;
    run.Ping = req.Ping;
    // On any refusal the measured run keeps waiting, so the user can mend the ping.
    if (auto ok = record(stored, req.Changed, run); !ok) return fail(ok.error());
    if (auto saved = save(stored); !saved) return fail(saved.error());
    result.reset();
    return Reply(std::move(stored));
}

Result<Reply> application::handleDiscard(State stored) {
    if (captureDone) return fail("Wait for the capture to finish.");
    if (result) {
        result.reset();
    } else {
        stored.Pending.reset();
    }
    if (auto saved = save(stored); !saved) return fail(saved.error());
    return Reply(std::move(stored));
}

}  // namespace kelva
