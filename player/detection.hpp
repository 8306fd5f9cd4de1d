#pragma once

// Player detection: the installed build and its version folder, the Player's processes,
// and whether its settings file holds what this program last wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"
#include "state/store.hpp"

namespace kelva::player {

inline constexpr std::string_view playerImage = "RobloxPlayerBeta.exe";
inline constexpr std::string_view launcherImage = "RobloxPlayerLauncher.exe";

// The IDs of every process whose image name is RobloxPlayerBeta.exe in any letter case,
// in the snapshot's order; an error when the snapshot cannot be taken.
core::Result<std::vector<std::uint32_t>> playerProcesses(platform::Platform& platform);

// The installed Player and its processes, made afresh; never fails. The data folder holds
// the managed records that decide `External`.
core::Player detect(const state::Store& store);

// The `Build` that detect would find, without looking at processes or the settings file:
// for callers that need the build alone.
std::string installedBuild(const state::Store& store);

// What the settings-file probe found: the file's bytes when they are exactly what this
// program last wrote for the build, or `external` when they are anything else.
struct ManagedProbe {
    std::optional<std::string> bytes;
    bool external = false;
};

// Probes the settings file of `player` against its managed record in the data folder.
ManagedProbe managed(const state::Store& store, const core::Player& player);

// The graphics build check of a graphics save: detects the Player and yields its build
// when it equals `seenBuild`, the build the page showed.
core::Result<std::string> checkGraphicsBuild(const state::Store& store, std::string_view seenBuild);

// Equality of the Player's file and folder names and paths, ignoring letter case as the
// Windows file system does (for the letters of the common alphabets).
bool samePathName(std::string_view a, std::string_view b);

}  // namespace kelva::player
