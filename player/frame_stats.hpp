#pragma once

// Frame statistics: one complete 60-second stream of frames of the expected
// Player process, reduced to the average frame rate, the 1% low and the duration.

#include <cstdint>

#include "core/records.hpp"
#include "core/result.hpp"
#include "player/csv.hpp"

namespace kelva::player {

// Reads PresentMon's v1 metrics CSV from `csv` to its end or to the first refusal.
// `pid` 0 accepts the rows of any process.
core::Result<core::Stats> measurePlayer(ByteSource& csv, std::uint32_t pid);

}  // namespace kelva::player
