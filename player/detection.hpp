#pragma once

// Player detection. `detect` and `managed` are operations of `store`
// (state/store.hpp) and are defined in detection.cpp beside these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"
#include "platform/platform.hpp"
#include "state/store.hpp"

namespace kelva {

inline constexpr std::string_view playerImage = "RobloxPlayerBeta.exe";
inline constexpr std::string_view launcherImage = "RobloxPlayerLauncher.exe";

// The IDs of every process whose image name is RobloxPlayerBeta.exe in any letter case,
// in the snapshot's order; an error when the snapshot cannot be taken.
Result<std::vector<std::uint32_t>> playerProcesses(Platform& platform);

// The graphics build check of a graphics save: detects the Player and yields its build
// when it equals `seenBuild`, the build the page showed.
Result<std::string> checkGraphicsBuild(const store& data, std::string_view seenBuild);

// Equality of the Player's file and folder names and paths, ignoring letter case as the
// Windows file system does (for the letters of the common alphabets).
bool samePathName(std::string_view a, std::string_view b);

}  // namespace kelva
