#pragma once

// The PresentMon capture: the tool found as PresentMon.exe on PATH, run hidden
// for one recording of the Player process, its CSV reduced by the frame statistics.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace kelva::player {

// The hard limit on a whole run of the tool.
inline constexpr std::chrono::milliseconds captureLimit = std::chrono::seconds(90);

// The absolute path of PresentMon.exe on PATH, or an empty path when it is not there.
core::Path presentMon(platform::Platform& platform);

// The fifteen arguments of one recording of process `pid` into `output`.
std::vector<std::string> presentMonArguments(std::uint32_t pid, const core::Path& output);

// Runs one recording of process `pid` and measures it. Blocks for up to `limit` plus the
// reading of the CSV, so it never runs on the window thread. The temporary capture folder
// is removed on every path, and those that earlier captures left behind are swept first.
core::Result<core::Stats> capture(platform::Platform& platform, std::uint32_t pid,
                                  std::chrono::milliseconds limit = captureLimit);

}  // namespace kelva::player
