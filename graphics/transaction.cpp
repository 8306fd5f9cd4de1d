#include "graphics/transaction.hpp"

#include <utility>

#include "core/file_names.hpp"
#include "core/json.hpp"
#include "graphics/catalog.hpp"
#include "graphics/presets.hpp"
#include "player/detection.hpp"

namespace kelva::graphics {
namespace {

using Bytes = std::optional<std::string>;

// A change and its undo that both failed travel as one error, one text per line; an undo
// that worked adds nothing.
core::Error joined(core::Error first, const core::Result<void>& second) {
    if (second) return first;
    return core::Error{first.message + "\n" + second.error().message};
}

core::Result<void> writeOrRemove(platform::Platform& platform, const core::Path& target, const Bytes& bytes) {
    if (bytes) return state::atomicWrite(platform, target, *bytes);
    return platform.removeFile(target);
}

// No flags means no settings file at all, never an empty object.
core::Result<Bytes> settingsBytes(const core::FlagMap& flags) {
    if (flags.empty()) return Bytes{};
    auto encoded = core::json::encode(core::Flags(flags), core::json::Layout::indented);
    if (!encoded) return core::fail(encoded.error());
    return Bytes(std::move(*encoded));
}

// Changes the settings file from `current` to `desired`, keeping the before copy and the
// managed record in step with it, then launches. A failed record or launch puts the file
// back, so the Player never starts with settings the record does not know about.
core::Result<void> replaceAndLaunch(const state::Store& store, const core::Player& player, const Bytes& current,
                                    const Bytes& desired, const LaunchStep& launch) {
    platform::Platform& platform = *store.platform;
    if (current) {
        if (auto kept = state::atomicWrite(platform, store.path(core::beforeName(player.Build)), *current); !kept)
            return kept;
    }
    if (desired) {
        if (auto made = platform.createFolders(player.file().parent_path(), true); !made) return made;
    }
    if (auto replaced = guardedReplace(platform, player, current, desired); !replaced) return replaced;

    const core::Path record = store.path(core::managedName(player.Build));
    if (auto recorded = writeOrRemove(platform, record, desired); !recorded)
        return core::fail(joined(recorded.error(), guardedReplace(platform, player, desired, current)));

    auto launched = launch();
    if (launched) return {};
    if (auto undone = guardedReplace(platform, player, desired, current); !undone)
        return core::fail(joined(launched.error(), undone));
    return core::fail(joined(launched.error(), writeOrRemove(platform, record, current)));
}

}  // namespace

core::Result<void> withSettings(const state::Store& store, std::string_view preset, const core::Flags& custom,
                                bool confirm, const LaunchStep& launch, const core::Player& player) {
    if (player.dir.empty() || player.Build.empty()) return core::fail("Install the official website Player first.");
    if (player.Running || player.Uncertain)
        return core::fail("Close Roblox and verify the Player is stopped before changing settings.");
    const auto flags = settings(buildCatalog(player.Build), preset, custom);
    if (!flags) return core::fail(flags.error());

    const player::ManagedProbe probe = player::managed(store, player);
    if (probe.external) {
        if (!flags->empty()) return core::fail("External settings found. Resolve them before applying a preset.");
        if (confirm) return launch();
        return core::fail("External settings detected. Refresh and review the warning.");
    }
    const auto desired = settingsBytes(*flags);
    if (!desired) return core::fail(desired.error());
    if (*desired == probe.bytes) return launch();
    return replaceAndLaunch(store, player, probe.bytes, *desired, launch);
}

core::Result<void> guardedReplace(platform::Platform& platform, const core::Player& player, const Bytes& expected,
                                  const Bytes& replacement) {
    const core::Path file = player.file();
    const auto found = platform.readFile(file);
    const bool changed = expected ? (!found || *found != *expected) : (found || !found.error().notFound);
    if (changed) return core::fail("Settings changed outside Kelvadrome. Review them before continuing.");
    return writeOrRemove(platform, file, replacement);
}

}  // namespace kelva::graphics
