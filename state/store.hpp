#pragma once

#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace kelva::state {

// Replaces the file at `target` with exactly `bytes`, or leaves it untouched: the bytes go
// to a new ".kelva-" file beside it, which is flushed and then renamed over the target.
core::Result<void> atomicWrite(platform::Platform& platform, const core::Path& target, std::string_view bytes);

// The first rule a state breaks, in the order the page reports them.
core::Result<void> validate(const core::State& state);

// What `read("state")` yields while no state file exists.
core::State defaultState();

// A handle on the data folder. Nothing is cached: every read goes to the disk again.
struct Store {
    platform::Platform* platform = nullptr;
    core::Path dir;

    // The data-folder file of a stored name: the name followed by ".json".
    core::Path path(std::string_view name) const;

    // Decodes and validates `<name>.json`; a missing state file reads as the default state.
    core::Result<core::State> read(std::string_view name) const;

    // Validates and writes `state.json`, skipping an unchanged write and keeping the
    // replaced bytes in `previous.json` when they were a valid state, else in
    // `unreadable.json`.
    core::Result<void> save(const core::State& state) const;

    // "checkpoint" marks the working copy; "working" and "previous" restore one; "fresh"
    // stores the default state.
    core::Result<core::State> backup(std::string_view action) const;
};

}  // namespace kelva::state
