#pragma once

#include "core/records.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace kelva::capture {

// A run is a complete measurement with a sensible ping.
core::Result<void> validate(const core::Run& run);

// Whether `run` may be recorded next to the stored run A, if any.
core::Result<void> checkRun(const core::State& state, const core::Run& run);

// Makes `run` run A, or completes the comparison with the stored run A.
core::Result<void> record(core::State& state, bool changed, const core::Run& run);

// RFC 3339 in the machine's local time zone, whole seconds.
std::string rfc3339(platform::Platform& platform, std::chrono::system_clock::time_point when);

}  // namespace kelva::capture
