/*
 * Resolves a launch request to a preset, custom flags and an address, then passes the opening of
 * that address to the settings code as a callback. The refusals come before any settings are
 * touched. The tracker takes up the new run only after withSettings has succeeded, so a failed
 * attempt is not followed as a launch.
 */
#include "launch/launch.hpp"

#include "core/text.hpp"
#include "graphics/transaction.hpp"
#include "player/detection.hpp"
#include "player/links.hpp"

namespace kelva::launch {

core::Result<LaunchTarget> target(const core::State& state, std::string_view game, bool safe) {
    std::string url = "roblox://";
    std::string_view profileName = state.Active;
    if (!game.empty()) {
        const core::Game* favorite = nullptr;
        if (core::isPlaceID(game) && state.Games) {
            for (const core::Game& candidate : *state.Games) {
                if (candidate.ID == game) {
                    favorite = &candidate;
                    break;
                }
            }
        }
        // A favorite that names no profile fails like an unknown one; the active profile does not
        // step in for it.
        if (!favorite || favorite->Profile.empty()) return core::fail("Favorite not found. Check the saved Place ID.");
        profileName = favorite->Profile;
        url += "placeId=" + std::string(game);
    }
    if (state.Profiles) {
        for (const core::Profile& profile : *state.Profiles) {
            if (profile.Name == profileName)
                return LaunchTarget{safe ? "Default" : profile.Preset, profile.Custom, url};
        }
    }
    return core::fail("Select an existing profile.");
}

core::Result<void> start(const state::Store& store, LaunchTracker& tracker, const core::State& stored,
                         const core::Request& request, bool capturing) {
    if (capturing) return core::fail("Wait for the capture to finish.");
    auto chosen = target(stored, request.Game, request.Safe);
    if (!chosen) return core::fail(chosen.error());
    const core::Player player = player::detect(store);
    if (player.Uncertain) return core::fail("Cannot check if Roblox is running. Please retry.");
    // Lets a finished or expired earlier launch be forgotten first.
    (void)tracker.observe(player, platform::now(*store.platform));
    // With no Player and an unchanged build, a launch 10 seconds old is still held and refuses
    // this one; at 26 seconds observe has dropped it.
    if (tracker.run && !player.Running)
        return core::fail("Waiting for the previous launch. Please retry in a few seconds.");

    const graphics::LaunchStep openPlayer = [&] { return player::openURL(*store.platform, chosen->url); };
    if (auto done = graphics::withSettings(store, chosen->preset, chosen->custom, request.Confirm, openPlayer, player);
        !done)
        return core::fail(done.error());
    core::Run launched;
    launched.Game = request.Game;
    launched.Preset = chosen->preset;
    launched.Build = player.Build;
    // The zero pid marks the launch as waiting, so a later observe can adopt the Player's process.
    // The time limit counts from here, after the address was opened.
    tracker = LaunchTracker{launched, platform::now(*store.platform), 0};
    return {};
}

}  // namespace kelva::launch
