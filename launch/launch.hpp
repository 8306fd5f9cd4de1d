#pragma once

#include <string>
#include <string_view>

#include "app/records.hpp"
#include "app/result.hpp"

namespace kelva {

// What a launch request resolves to: the settings to apply and the address to open.
struct LaunchTarget {
    std::string preset;
    Flags custom;
    std::string url;
};

// A plain launch uses the active profile; a favorite's launch uses the favorite's own.
// A Safe Launch applies the Default preset whatever the profile says.
Result<LaunchTarget> target(const State& state, std::string_view game, bool safe);

}  // namespace kelva
