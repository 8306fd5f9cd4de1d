#pragma once

// Frame statistics: one complete 60-second stream of frames of the expected
// Player process, reduced to the average frame rate, the 1% low and the duration.

#include <cstdint>

#include "app/records.hpp"
#include "app/result.hpp"
#include "benchmark/csv.hpp"

namespace kelva {

// Reads PresentMon's v1 metrics CSV from `csv` to its end or to the first refusal.
// `pid` 0 accepts the rows of any process.
Result<Stats> measurePlayer(ByteSource& csv, std::uint32_t pid);

}  // namespace kelva
