/*
 * Stored states pass through one set of rules in both directions: a state is validated after
 * decoding and again before it is written. Saving encodes the new state, compares it with the
 * bytes on disk, sets those aside under another name and only then replaces the state file. Both
 * writes go through the same temporary-file-and-rename step, so a failure between them leaves the
 * current state in place.
 */
#include "state/store.hpp"

#include <algorithm>
#include <set>

#include "core/file_names.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace kelva::state {
namespace {

// Counted in UTF-8 bytes, not characters: 61 two-byte letters make 122 bytes and are refused.
constexpr std::size_t maxProfileNameBytes = 120;

bool isKnownPreset(std::string_view preset) {
    return preset == "Default" || preset == "Performance" || preset == "Balanced" || preset == "Custom";
}

core::Result<void> validateProfiles(const std::vector<core::Profile>& profiles) {
    // Holds views into the profiles' own names, compared exactly, so "Personal" and "personal"
    // count as two profiles.
    std::set<std::string_view> names;
    for (const core::Profile& profile : profiles) {
        if (core::trimSpace(profile.Name).empty() || profile.Name.size() > maxProfileNameBytes ||
            !names.insert(profile.Name).second) {
            return core::fail("Choose a unique, non-empty profile name.");
        }
        if (!isKnownPreset(profile.Preset)) return core::fail("Unknown preset.");
    }
    return {};
}

core::Result<void> validateGames(const std::vector<core::Game>& games, const std::vector<core::Profile>& profiles) {
    std::set<std::string_view> ids;
    for (const core::Game& game : games) {
        const bool profileExists =
            std::ranges::any_of(profiles, [&](const core::Profile& profile) { return profile.Name == game.Profile; });
        if (!profileExists || !core::isPlaceID(game.ID) || !ids.insert(game.ID).second ||
            core::trimSpace(game.Name).empty()) {
            return core::fail("Check the game name, profile and unique numeric Place ID.");
        }
    }
    return {};
}

// Decodes and validates the bytes of the stored name `name`.
core::Result<core::State> decodeStored(std::string_view name, std::string_view bytes) {
    auto state = core::json::decodeState(bytes);
    if (!state) return core::fail("Unreadable " + std::string(name) + ". Restore a backup in Diagnostics.");
    if (auto valid = validate(*state); !valid) return core::fail(valid.error());
    return state;
}

}  // namespace

core::Result<void> atomicWrite(platform::Platform& platform, const core::Path& target, std::string_view bytes) {
    // Created in the target's own folder because a rename cannot replace a file atomically across
    // file systems.
    auto file = platform.createTemporaryFile(target.parent_path(), core::temporaryFilePrefix);
    if (!file) return core::fail(file.error());

    core::Result<void> written = platform.writeAll(*file, bytes);
    // Flushing before the rename keeps the target's name from pointing at data that a power cut
    // could still lose.
    if (written) written = platform.flushToDisk(*file);
    // Closed even after a failed write, so the handle is released before the file is removed. If
    // both fail, the write's error is reported.
    const core::Result<void> closed = platform.close(*file);
    if (!written || !closed) {
        (void)platform.removeFile(file->path);
        return written ? closed : written;
    }

    const core::Result<void> renamed = platform.replaceFile(file->path, target);
    // After a successful rename the temporary name is gone; after a failed one this
    // removes the file, so nothing is left behind either way.
    (void)platform.removeFile(file->path);
    return renamed;
}

core::Result<void> validate(const core::State& state) {
    static const std::vector<core::Profile> none;
    const std::vector<core::Profile>& profiles = state.Profiles ? *state.Profiles : none;
    if (auto ok = validateProfiles(profiles); !ok) return ok;
    // An empty or unset profile list passes the check above and is refused here, since no name can
    // match.
    if (std::ranges::none_of(profiles, [&](const core::Profile& profile) { return profile.Name == state.Active; })) {
        return core::fail("Missing active profile.");
    }
    if (state.Games) return validateGames(*state.Games, profiles);
    return {};
}

core::State defaultState() {
    core::State state;
    state.Active = "Personal";
    // The name must equal `Active` and the preset must be a known one, or saving the default state
    // would fail validation.
    state.Profiles = std::vector<core::Profile>{core::Profile{"Personal", "Default", core::FlagMap{}}};
    state.Games = std::vector<core::Game>{};
    state.History = std::vector<core::Comparison>{};
    return state;
}

core::Path Store::path(std::string_view name) const {
    return dir / core::pathFromUtf8(std::string(name) + std::string(core::storedExtension));
}

core::Result<core::State> Store::read(std::string_view name) const {
    auto bytes = platform->readFile(path(name));
    if (!bytes) {
        // Only the state has a default; a missing backup stays an error, so a restore cannot
        // replace the user's state with defaults.
        if (bytes.error().notFound && name == core::stateName) return defaultState();
        return core::fail(bytes.error());
    }
    return decodeStored(name, *bytes);
}

core::Result<void> Store::save(const core::State& state) const {
    if (auto valid = validate(state); !valid) return valid;
    auto encoded = core::json::encode(state, core::json::Layout::indented);
    if (!encoded) return core::fail(encoded.error());

    auto current = platform->readFile(path(core::stateName));
    // A file that exists but cannot be read stops the save, because its bytes could not be kept
    // first.
    if (!current && !current.error().notFound) return core::fail(current.error());
    if (current) {
        // Returning before the copy is made protects the older one: with A as previous and B
        // current, saving B again would otherwise overwrite A with B.
        if (*current == *encoded) return {};
        // The bytes just read are judged, not the file read again: it may change meanwhile.
        // A state worth going back to becomes the previous copy; one that cannot be read
        // is kept aside as it was, since it may still hold what the user wants back.
        const bool readable = decodeStored(core::stateName, *current).has_value();
        const core::Path keep = path(readable ? core::previousName : core::unreadableName);
        if (auto kept = atomicWrite(*platform, keep, *current); !kept) return kept;
    }
    return atomicWrite(*platform, path(core::stateName), *encoded);
}

}  // namespace kelva::state
