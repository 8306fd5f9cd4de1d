#pragma once

#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"
#include "launch/tracker.hpp"
#include "state/store.hpp"

namespace kelva::launch {

// What a launch request resolves to: the settings to apply and the address to open.
struct LaunchTarget {
    std::string preset;
    core::Flags custom;
    std::string url;
};

// A plain launch uses the active profile; a favorite's launch uses the favorite's own.
// A Safe Launch applies the Default preset whatever the profile says.
core::Result<LaunchTarget> target(const core::State& state, std::string_view game, bool safe);

// The launch action: puts the settings of the chosen profile in place, opens the Player
// through its protocol and starts following the launch with `tracker`. Refused while a
// capture runs, while the process check fails, and while an earlier launch still waits.
core::Result<void> start(const state::Store& store, LaunchTracker& tracker, const core::State& stored,
                         const core::Request& request, bool capturing);

}  // namespace kelva::launch
