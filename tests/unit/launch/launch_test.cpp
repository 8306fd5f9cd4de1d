// The launch action: the order of its checks, the favorite's profile or a Safe Launch, and
// the launch that status snapshots show once its process is known.
#include <gtest/gtest.h>

#include "tests/unit/actions.hpp"

namespace {

using namespace kelva;
using namespace std::chrono_literals;
using namespace kelva::testing;

// The tests launch favorites through the fixture's fake platform, moving its clock and its list of
// players by hand, and read the outcome from the reply or from a refreshed snapshot. A reply of
// "null" means success, other replies are the error text. "0042" is not taken for favorite 42.
TEST_F(ActionsTest, LaunchChecksInOrder) {
    EXPECT_EQ(launch("0042"), "Favorite not found. Check the saved Place ID.");
    EXPECT_EQ(launch("7"), "Favorite not found. Check the saved Place ID.");
    platform.snapshotFails = true;
    EXPECT_EQ(launch("1818"), "Cannot check if Roblox is running. Please retry.");
    platform.snapshotFails = false;

    ASSERT_EQ(launch("1818"), "null");
    EXPECT_EQ(platform.opened, std::vector<std::string>{"roblox://placeId=1818"});
    // No player ever appears, so the first launch stays pending: 10 s later it still blocks, and
    // at 10 + 16 = 26 s it no longer does.
    platform.clock += 10s;
    EXPECT_EQ(launch(""), "Waiting for the previous launch. Please retry in a few seconds.");
    platform.clock += 16s;
    EXPECT_EQ(launch(""), "null");
    EXPECT_EQ(platform.opened.back(), "roblox://");
}

TEST_F(ActionsTest, TrackedLaunchCarriesTheFavoritesPresetOrDefaultWhenSafe) {
    ASSERT_EQ(launch("1818", true), "null");
    platform.startPlayer(7);
    auto launched = app.refresh().Launched;
    ASSERT_TRUE(launched);
    EXPECT_EQ(launched->Game, "1818");
    EXPECT_EQ(launched->Preset, "Default");
    EXPECT_EQ(launched->Build, build);
}

TEST_F(ActionsTest, LaunchedIsShownOnlyOnceTheProcessIsAdopted) {
    ASSERT_EQ(launch("42"), "null");
    EXPECT_FALSE(app.refresh().Launched);
    platform.startPlayer(1);
    platform.startPlayer(2);
    EXPECT_FALSE(app.refresh().Launched);
    // With two players there is no single process to adopt; removing one leaves exactly one.
    platform.running.pop_back();
    EXPECT_TRUE(app.refresh().Launched);
}

}  // namespace
