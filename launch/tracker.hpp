#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/records.hpp"

namespace kelva::launch {

// Follows one launch until exactly one Player process of its build exists, and forgets
// it once that process is gone, the build changes, or no process came in time.
struct LaunchTracker {
    std::optional<core::Run> run;
    core::TimePoint started;
    std::uint32_t pid = 0;

    // How long a launch may wait for its process.
    static constexpr std::chrono::seconds window{25};

    // Updates the tracker from a fresh detection and returns the launch still followed.
    std::optional<core::Run> observe(const core::Player& player, const core::TimePoint& now);
};

}  // namespace kelva::launch
