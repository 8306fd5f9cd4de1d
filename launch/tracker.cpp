#include "launch/tracker.hpp"

namespace kelva::launch {

std::optional<core::Run> LaunchTracker::observe(const core::Player& player, const core::TimePoint& now) {
    if (!run) return std::nullopt;
    // A failed process check neither confirms nor ends a launch.
    if (player.Uncertain) return std::nullopt;
    if (player.Build != run->Build) {
        *this = {};
        return std::nullopt;
    }
    if (pid == 0) {
        // The time limit comes first: a process appearing after it is not this launch's.
        if (now.monotonic - started.monotonic > window) {
            *this = {};
            return std::nullopt;
        }
        if (player.PID == 0) return std::nullopt;
        pid = player.PID;
        return run;
    }
    // PID is 0 both when the Player exited and when a second one appeared.
    if (player.PID == pid) return run;
    *this = {};
    return std::nullopt;
}

}  // namespace kelva::launch
