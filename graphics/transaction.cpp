#include "graphics/transaction.hpp"

#include <utility>

#include "app/json.hpp"
#include "graphics/catalog.hpp"
#include "graphics/presets.hpp"

namespace kelva {
namespace {

using Bytes = std::optional<std::string>;

// A change and its undo that both failed travel as one error, one text per line; an undo
// that worked adds nothing.
Error joined(Error first, const Result<void>& second) {
    if (second) return first;
    return Error{first.message + "\n" + second.error().message};
}

Result<void> writeOrRemove(Platform& platform, const Path& target, const Bytes& bytes) {
    if (bytes) return atomicWrite(platform, target, *bytes);
    return platform.removeFile(target);
}

// No flags means no settings file at all, never an empty object.
Result<Bytes> settingsBytes(const FlagMap& flags) {
    if (flags.empty()) return Bytes{};
    auto encoded = json::encode(Flags(flags), json::Layout::indented);
    if (!encoded) return fail(encoded.error());
    return Bytes(std::move(*encoded));
}

// Changes the settings file from `current` to `desired`, keeping the before copy and the
// managed record in step with it, then launches. A failed record or launch puts the file
// back, so the Player never starts with settings the record does not know about.
Result<void> replaceAndLaunch(const store& data, const Player& player, const Bytes& current, const Bytes& desired,
                              const LaunchStep& launch) {
    Platform& platform = *data.platform;
    if (current) {
        if (auto kept = atomicWrite(platform, data.path("before-" + player.Build), *current); !kept) return kept;
    }
    if (desired) {
        if (auto made = platform.createFolders(player.file().parent_path(), true); !made) return made;
    }
    if (auto replaced = guardedReplace(platform, player, current, desired); !replaced) return replaced;

    const Path record = data.path("managed-" + player.Build);
    if (auto recorded = writeOrRemove(platform, record, desired); !recorded)
        return fail(joined(recorded.error(), guardedReplace(platform, player, desired, current)));

    auto launched = launch();
    if (launched) return {};
    if (auto undone = guardedReplace(platform, player, desired, current); !undone)
        return fail(joined(launched.error(), undone));
    return fail(joined(launched.error(), writeOrRemove(platform, record, current)));
}

}  // namespace

Result<void> withSettings(const store& data, std::string_view preset, const Flags& custom, bool confirm,
                          const LaunchStep& launch, const Player& player) {
    if (player.dir.empty() || player.Build.empty()) return fail("Install the official website Player first.");
    if (player.Running || player.Uncertain)
        return fail("Close Roblox and verify the Player is stopped before changing settings.");
    const auto flags = settings(buildCatalog(player.Build), preset, custom);
    if (!flags) return fail(flags.error());

    const ManagedProbe probe = data.managed(player);
    if (probe.external) {
        if (!flags->empty()) return fail("External settings found. Resolve them before applying a preset.");
        if (confirm) return launch();
        return fail("External settings detected. Refresh and review the warning.");
    }
    const auto desired = settingsBytes(*flags);
    if (!desired) return fail(desired.error());
    if (*desired == probe.bytes) return launch();
    return replaceAndLaunch(data, player, probe.bytes, *desired, launch);
}

Result<void> guardedReplace(Platform& platform, const Player& player, const Bytes& expected, const Bytes& replacement) {
    const Path file = player.file();
    const auto found = platform.readFile(file);
    const bool changed = expected ? (!found || *found != *expected) : (found || !found.error().notFound);
    if (changed) return fail("Settings changed outside Kelvadrome. Review them before continuing.");
    return writeOrRemove(platform, file, replacement);
}

}  // namespace kelva
