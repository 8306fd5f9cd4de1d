#pragma once

#include <cstdint>
#include <optional>

#include "app/records.hpp"

namespace kelva {

// Follows one launch until exactly one Player process of its build exists, and forgets
// it once that process is gone, the build changes, or no process came in time.
struct launchTracker {
    std::optional<Run> run;
    TimePoint started;
    std::uint32_t pid = 0;

    // How long a launch may wait for its process.
    static constexpr std::chrono::seconds window{25};

    // Updates the tracker from a fresh detection and returns the launch still followed.
    std::optional<Run> observe(const Player& player, const TimePoint& now);
};

}  // namespace kelva
