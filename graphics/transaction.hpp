#pragma once

// Writes, replaces or removes the Player's settings file right before a launch, so that
// it holds exactly the flags of the chosen preset, and never touches settings that
// another program wrote.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/records.hpp"
#include "app/result.hpp"
#include "state/store.hpp"

namespace kelva {

// What runs once the settings file is in place; the launch action passes one that opens
// the launch URL. When it fails, the file change is undone.
using LaunchStep = std::function<Result<void>()>;

// Makes the settings file of `player` hold the flags of `preset` (with the profile's
// `custom` flags for "Custom"), records what was written in the managed record and what
// was replaced in the before copy, then runs `launch`. `confirm` lets a launch without
// flags go ahead while external settings stay in place.
Result<void> withSettings(const store& data, std::string_view preset, const Flags& custom, bool confirm,
                          const LaunchStep& launch, const Player& player);

// Replaces the settings file with `replacement` (removes it for none), but only while it
// still holds `expected` (is absent for none); otherwise changes nothing and says so.
Result<void> guardedReplace(Platform& platform, const Player& player, const std::optional<std::string>& expected,
                            const std::optional<std::string>& replacement);

}  // namespace kelva
