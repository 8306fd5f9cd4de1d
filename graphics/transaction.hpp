#pragma once

// Writes, replaces or removes the Player's settings file right before a launch, so that
// it holds exactly the flags of the chosen preset, and never touches settings that
// another program wrote.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"
#include "state/store.hpp"

namespace kelva::graphics {

// What runs once the settings file is in place; the launch action passes one that opens
// the launch URL. When it fails, the file change is undone.
using LaunchStep = std::function<core::Result<void>()>;

// Makes the settings file of `player` hold the flags of `preset` (with the profile's
// `custom` flags for "Custom"), records what was written in the managed record and what
// was replaced in the before copy, then runs `launch`. `confirm` lets a launch without
// flags go ahead while external settings stay in place.
core::Result<void> withSettings(const state::Store& store, std::string_view preset, const core::Flags& custom,
                                bool confirm, const LaunchStep& launch, const core::Player& player);

// Replaces the settings file with `replacement` (removes it for none), but only while it
// still holds `expected` (is absent for none); otherwise changes nothing and says so.
core::Result<void> guardedReplace(platform::Platform& platform, const core::Player& player,
                                  const std::optional<std::string>& expected,
                                  const std::optional<std::string>& replacement);

}  // namespace kelva::graphics
