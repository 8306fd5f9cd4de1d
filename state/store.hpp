#pragma once

#include <string>
#include <string_view>

#include "app/records.hpp"
#include "app/result.hpp"
#include "platform/platform.hpp"

namespace kelva {

// Replaces the file at `target` with exactly `bytes`, or leaves it untouched: the bytes go
// to a new ".kelva-" file beside it, which is flushed and then renamed over the target.
Result<void> atomicWrite(Platform& platform, const Path& target, std::string_view bytes);

// The first rule a state breaks, in the order the page reports them.
Result<void> validate(const State& state);

// What `read("state")` yields while no state file exists.
State defaultState();

// What the settings-file probe found: the file's bytes when they are exactly what this
// program last wrote for the build, or `external` when they are anything else.
struct ManagedProbe {
    std::optional<std::string> bytes;
    bool external = false;
};

// A handle on the data folder. Nothing is cached: every read goes to the disk again.
struct store {
    Platform* platform = nullptr;
    Path dir;

    Path path(std::string_view name) const;

    // Decodes and validates `<name>.json`; a missing state file reads as the default state.
    Result<State> read(std::string_view name) const;

    // Validates and writes `state.json`, skipping an unchanged write and keeping the
    // replaced bytes in `previous.json` when they were a valid state.
    Result<void> save(const State& state) const;

    // "checkpoint" marks the working copy; "working" and "previous" restore one.
    Result<State> backup(std::string_view action) const;

    // The installed Player and its processes, made afresh; never fails.
    Player detect() const;

    // Probes the settings file of `player` against its managed record.
    ManagedProbe managed(const Player& player) const;
};

}  // namespace kelva
