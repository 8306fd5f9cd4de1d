#pragma once

// The A/B capture: one measurement at a time runs on a thread of its own, and the window
// thread takes its outcome without ever waiting for it. What it holds lives in memory
// only: closing the program drops a capture in progress and a run not yet recorded.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"
#include "launch/tracker.hpp"
#include "state/store.hpp"

namespace kelva::capture {

// What the capture task hands back: the run, measured unless `err` says why not.
struct Outcome {
    core::Run run;
    std::optional<core::Error> err;
};

struct Capture {
    // The finished measurement waiting to be recorded or discarded.
    std::optional<core::Run> result;
    // The one-slot queue of the running capture; present exactly while one runs.
    std::optional<std::future<Outcome>> captureDone;
    core::TimePoint captureStart;
    // The text of the last capture failure.
    std::string failure;

    bool running() const { return captureDone.has_value(); }

    // Whole seconds since recording began: negative during PresentMon's start delay, 0
    // when no capture runs.
    std::int64_t elapsedSeconds(platform::Platform& platform) const;

    // The capture action: measures the favorite that `tracker` follows, for `scenario`,
    // and returns at once; the measurement goes on in the background.
    core::Result<void> start(const state::Store& store, launch::LaunchTracker& tracker, const core::State& stored,
                             std::string_view scenario);

    // Takes the outcome of a finished capture, never waiting for a running one.
    void pollCapture();

    // The record action: the measured run becomes run A, or completes the comparison.
    core::Result<core::State> record(const state::Store& store, core::State stored, std::optional<double> ping,
                                     bool changed);

    // The discard action: drops the measured run, or else run A.
    core::Result<core::State> discard(const state::Store& store, core::State stored);
};

}  // namespace kelva::capture
