#include "launch/launch.hpp"

#include "app/application.hpp"
#include "app/text.hpp"
#include "graphics/transaction.hpp"
#include "player/links.hpp"

namespace kelva {

Result<LaunchTarget> target(const State& state, std::string_view game, bool safe) {
    std::string url = "roblox://";
    std::string_view profileName = state.Active;
    if (!game.empty()) {
        const Game* favorite = nullptr;
        if (isPlaceID(game) && state.Games) {
            for (const Game& candidate : *state.Games) {
                if (candidate.ID == game) {
                    favorite = &candidate;
                    break;
                }
            }
        }
        if (!favorite || favorite->Profile.empty()) return fail("Favorite not found. Check the saved Place ID.");
        profileName = favorite->Profile;
        url += "placeId=" + std::string(game);
    }
    if (state.Profiles) {
        for (const Profile& profile : *state.Profiles) {
            if (profile.Name == profileName) return LaunchTarget{safe ? "Default" : profile.Preset, profile.Custom, url};
        }
    }
    return fail("Select an existing profile.");
}

Result<Reply> application::handleLaunch(const State& stored, const request& req) {
    if (captureDone) return fail("Wait for the capture to finish.");
    auto chosen = target(stored, req.Game, req.Safe);
    if (!chosen) return fail(chosen.error());
    const Player player = detect();
    if (player.Uncertain) return fail("Cannot check if Roblox is running. Please retry.");
    // Lets a finished or expired earlier launch be forgotten first.
    (void)launch.observe(player, now());
    if (launch.run && !player.Running) return fail("Waiting for the previous launch. Please retry in a few seconds.");

    const LaunchStep openPlayer = [&] { return openURL(*platform, chosen->url); };
    if (auto done = withSettings(*this, chosen->preset, chosen->custom, req.Confirm, openPlayer, player); !done) {
        return fail(done.error());
    }
    Run launched;
    launched.Game = req.Game;
    launched.Preset = chosen->preset;
    launched.Build = player.Build;
    launch = launchTracker{launched, now(), 0};
    return Reply();
}

}  // namespace kelva
