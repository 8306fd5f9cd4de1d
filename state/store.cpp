#include "state/store.hpp"

#include <algorithm>
#include <set>

#include "app/json.hpp"
#include "app/text.hpp"

namespace kelva {
namespace {

constexpr std::size_t maxProfileNameBytes = 120;

bool isKnownPreset(std::string_view preset) {
    return preset == "Default" || preset == "Performance" || preset == "Balanced" || preset == "Custom";
}

Result<void> validateProfiles(const std::vector<Profile>& profiles) {
    std::set<std::string_view> names;
    for (const Profile& profile : profiles) {
        if (trimSpace(profile.Name).empty() || profile.Name.size() > maxProfileNameBytes ||
            !names.insert(profile.Name).second) {
            return fail("Choose a unique, non-empty profile name.");
        }
        if (!isKnownPreset(profile.Preset)) return fail("Unknown preset.");
    }
    return {};
}

Result<void> validateGames(const std::vector<Game>& games, const std::vector<Profile>& profiles) {
    std::set<std::string_view> ids;
    for (const Game& game : games) {
        const bool profileExists =
            std::ranges::any_of(profiles, [&](const Profile& profile) { return profile.Name == game.Profile; });
        if (!profileExists || !isPlaceID(game.ID) || !ids.insert(game.ID).second || trimSpace(game.Name).empty()) {
            return fail("Check the game name, profile and unique numeric Place ID.");
        }
    }
    return {};
}

}  // namespace

Result<void> atomicWrite(Platform& platform, const Path& target, std::string_view bytes) {
    auto file = platform.createTemporaryFile(target.parent_path(), ".kelva-");
    if (!file) return fail(file.error());

    Result<void> written = platform.writeAll(*file, bytes);
    if (written) written = platform.flushToDisk(*file);
    const Result<void> closed = platform.close(*file);
    if (!written || !closed) {
        (void)platform.removeFile(file->path);
        return written ? closed : written;
    }

    const Result<void> renamed = platform.replaceFile(file->path, target);
    // After a successful rename the temporary name is gone; after a failed one this
    // removes the file, so nothing is left behind either way.
    (void)platform.removeFile(file->path);
    return renamed;
}

Result<void> validate(const State& state) {
    static const std::vector<Profile> none;
    const std::vector<Profile>& profiles = state.Profiles ? *state.Profiles : none;
    if (auto ok = validateProfiles(profiles); !ok) return ok;
    if (std::ranges::none_of(profiles, [&](const Profile& profile) { return profile.Name == state.Active; })) {
        return fail("Missing active profile.");
    }
    if (state.Games) return validateGames(*state.Games, profiles);
    return {};
}

State defaultState() {
    State state;
    state.Active = "Personal";
    state.Profiles = std::vector<Profile>{Profile{"Personal", "Default", FlagMap{}}};
    state.Games = std::vector<Game>{};
    state.History = std::vector<Comparison>{};
    return state;
}

Path store::path(std::string_view name) const { return dir / pathFromUtf8(std::string(name) + ".json"); }

Result<State> store::read(std::string_view name) const {
    auto bytes = platform->readFile(path(name));
    if (!bytes) {
        if (bytes.error().notFound && name == "state") return defaultState();
        return fail(bytes.error());
    }
    auto state = json::decodeState(*bytes);
    if (!state) return fail("Unreadable " + std::string(name) + ". Restore a backup in Diagnostics.");
    if (auto valid = validate(*state); !valid) return fail(valid.error());
    return state;
}

Result<void> store::save(const State& state) const {
    if (auto valid = validate(state); !valid) return valid;
    auto encoded = json::encode(state, json::Layout::indented);
    if (!encoded) return fail(encoded.error());

    auto current = platform->readFile(path("state"));
    if (!current && !current.error().notFound) return fail(current.error());
    if (current) {
        if (*current == *encoded) return {};
        // Only a state worth going back to becomes the previous copy.
        if (read("state")) {
            if (auto kept = atomicWrite(*platform, path("previous"), *current); !kept) return kept;
        }
    }
    return atomicWrite(*platform, path("state"), *encoded);
}

}  // namespace kelva
