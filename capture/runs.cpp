#include "capture/runs.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text.hpp"

namespace kelva::capture {

core::Result<void> validate(const core::Run& run) {
    const core::Stats& stats = run.Stats;
    const bool complete = stats.Seconds >= 59 && stats.Seconds <= 61 && std::isfinite(stats.FPS) && stats.FPS > 0 &&
                          std::isfinite(stats.Low) && stats.Low > 0;
    if (!complete) return core::fail("A complete 60-second measurement is required.");
    if (run.Ping && !(std::isfinite(*run.Ping) && *run.Ping >= 0)) {
        return core::fail("Enter a non-negative ping or leave it blank.");
    }
    return {};
}

core::Result<void> checkRun(const core::State& state, const core::Run& run) {
    if (!core::isPlaceID(run.Game) || core::trimSpace(run.Scenario).empty() || run.Build.empty() ||
        run.Preset.empty()) {
        return core::fail("Launch a favorite and describe a repeatable scenario.");
    }
    if (!state.Pending) return {};
    const core::Run& a = *state.Pending;
    if (!validate(a)) return core::fail("Incomplete baseline. Discard A and repeat the test.");
    if (a.Game == run.Game && a.Scenario == run.Scenario && a.Build == run.Build && a.Preset != run.Preset) return {};
    return core::fail(
        "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.");
}

core::Result<void> record(core::State& state, bool changed, const core::Run& run) {
    if (auto ok = checkRun(state, run); !ok) return ok;
    if (auto ok = validate(run); !ok) return ok;
    if (!state.Pending) {
        state.Pending = run;
        return {};
    }
    if (!state.History) state.History.emplace();
    state.History->insert(state.History->begin(), core::Comparison{*state.Pending, run, changed});
    state.Pending.reset();
    return {};
}

std::string rfc3339(platform::Platform& platform, std::chrono::system_clock::time_point when) {
    const platform::LocalTime t = platform.localTime(when);
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                               t.minute, t.second);
    if (t.offsetMinutes == 0) return std::string(text, static_cast<std::size_t>(length)) + "Z";
    const int offset = std::abs(t.offsetMinutes);
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%c%02d:%02d",
                            t.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace kelva::capture
