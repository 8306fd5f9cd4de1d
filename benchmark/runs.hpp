#pragma once

#include "app/records.hpp"
#include "app/result.hpp"
#include "platform/platform.hpp"

namespace kelva {

// A run is a complete measurement with a sensible ping.
Result<void> validate(const Run& run);

// Whether `run` may be recorded next to the stored run A, if any.
Result<void> checkRun(const State& state, const Run& run);

// Makes `run` run A, or completes the comparison with the stored run A.
Result<void> record(State& state, bool changed, const Run& run);

// RFC 3339 in the machine's local time zone, whole seconds.
std::string rfc3339(Platform& platform, std::chrono::system_clock::time_point when);

}  // namespace kelva
