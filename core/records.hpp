#pragma once

// The records every subsystem shares. Field names are also the JSON member names, so
// they keep the capitals of the stored files and the page protocol.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_names.hpp"
#include "core/result.hpp"
#include "core/utf.hpp"

namespace kelva::core {

// A present map may be empty; an absent one is written as null.
using FlagMap = std::map<std::string, std::string>;
using Flags = std::optional<FlagMap>;

template <class T>
using List = std::optional<std::vector<T>>;

struct Profile {
    std::string Name;
    std::string Preset;
    Flags Custom;
    bool operator==(const Profile&) const = default;
};

struct Game {
    std::string Name;
    std::string ID;
    std::string Profile;
    bool operator==(const Game&) const = default;
};

struct Stats {
    double FPS = 0;
    double Low = 0;
    double Seconds = 0;
    bool operator==(const Stats&) const = default;
};

struct Run {
    std::string Game;
    std::string Scenario;
    std::string Build;
    std::string Preset;
    std::string Date;
    core::Stats Stats;
    std::optional<double> Ping;
    bool operator==(const Run&) const = default;
};

struct Comparison {
    Run A;
    Run B;
    bool Changed = false;
    bool operator==(const Comparison&) const = default;
};

struct State {
    std::string SettingsBuild;
    std::string Active;
    List<Profile> Profiles;
    List<Game> Games;
    List<Comparison> History;
    std::optional<Run> Pending;
    bool operator==(const State&) const = default;
};

struct Player {
    std::string Build;
    bool Running = false;
    bool External = false;
    bool Uncertain = false;
    std::uint32_t PID = 0;
    Path dir;  // never serialised

    Path file() const { return dir / settingsFolderName / settingsFileName; }
};

struct Option {
    std::string Key;
    std::string Label;
    std::string Group;
    std::string Permission;
    std::string Evidence;
    List<std::string> Values;
    bool Deprecated = false;
};

// The texts of a finding are views, of the texts that its Inspection keeps and of constant
// status words, so that the findings of a large object cost no allocation each. A finding
// stays valid while the Inspection it came from, or a copy of it, lives.
struct Finding {
    std::string_view Key;
    std::string_view Value;
    std::string_view Status;
    bool operator==(const Finding&) const = default;
};

struct Inspection {
    List<Finding> Findings;
    Flags Accepted;
    // The names and text forms the findings view, shared by every copy; never serialised.
    std::shared_ptr<const std::string> texts;
};

struct Catalog {
    List<Option> Options;
    Flags Performance;
    Flags Balanced;
};

// Reply of `refresh`. `Available` is a map so its keys are written in byte order.
struct Status {
    core::Player Player;
    core::Catalog Catalog;
    std::map<std::string, bool> Available;
    bool Tool = false;
    std::optional<Run> Launched;
    std::optional<Run> Result;
    bool Capturing = false;
    std::int64_t Elapsed = 0;
    std::string Failure;
};

struct Request {
    std::string Action;
    std::string Game;
    std::string Scenario;
    std::string Text;
    bool Safe = false;
    bool Confirm = false;
    bool Changed = false;
    std::optional<double> Ping;
    core::State State;
};

// A reading of both clocks; durations are always taken on the monotonic one.
struct TimePoint {
    std::chrono::system_clock::time_point wall{};
    std::chrono::steady_clock::time_point monotonic{};
};

}  // namespace kelva::core
