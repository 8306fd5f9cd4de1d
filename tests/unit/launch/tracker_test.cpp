/*
 * The tests feed LaunchTracker made-up player observations at chosen times and check when it
 * follows a launch and when it drops it. A launch starts pending with pid 0, adopts the one
 * process seen in time, and is then followed until that process or its build changes. A dropped
 * launch is not picked up again by later observations.
 */
#include "launch/tracker.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kelva;
using namespace std::chrono_literals;

const std::string build = "version-7e57ca7a1060";

// The one-hour base is only a fixed origin; the tests depend on the difference from the launch at
// 0 s.
core::TimePoint at(std::chrono::nanoseconds sinceLaunch) {
    core::TimePoint point;
    point.monotonic = std::chrono::steady_clock::time_point(1h) + sinceLaunch;
    return point;
}

// Running with pid 0 stands for several processes, which have no single ID; not running with pid 0
// stands for none.
core::Player player(std::uint32_t pid, bool running = true, std::string playerBuild = build) {
    core::Player p;
    p.Build = std::move(playerBuild);
    p.Running = running;
    p.PID = pid;
    return p;
}

core::Player uncertain() {
    core::Player p = player(0, false);
    p.Uncertain = true;
    return p;
}

// The state right after a launch: run and start time are set, and pid is still 0.
launch::LaunchTracker launched() {
    launch::LaunchTracker tracker;
    core::Run run;
    run.Game = "1818";
    run.Preset = "Performance";
    run.Build = build;
    tracker.run = run;
    tracker.started = at(0s);
    return tracker;
}

struct Observation {
    std::chrono::nanoseconds when;
    core::Player seen;
    bool followed;  // whether observe answers with the run
};

// Runs observations in order and checks each answer and the adopted process.
void expectSequence(launch::LaunchTracker tracker, const std::vector<Observation>& steps, std::uint32_t finalPid) {
    // The tracker was passed by value, so each sequence starts from its own state, which carries
    // over from step to step.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto answer = tracker.observe(steps[i].seen, at(steps[i].when));
        EXPECT_EQ(answer.has_value(), steps[i].followed) << "step " << i;
        if (answer) {
            // Compared with a fresh run, so following must hand the run back unchanged.
            EXPECT_EQ(*answer, *launched().run);
        }
    }
    EXPECT_EQ(tracker.pid, finalPid);
}

TEST(LaunchTracker, WaitsForExactlyOneProcessWithinTheWindow) {
    expectSequence(launched(), {{3s, player(0, false), false}, {10s, player(42), true}, {11s, player(42), true}}, 42);
    // Exactly 25 s is still inside the window, so a process first seen then is adopted.
    expectSequence(launched(), {{25s, player(0, false), false}, {25s, player(7), true}}, 7);
    expectSequence(launched(), {{25s + 1ms, player(0, false), false}, {26s, player(7), false}}, 0);
    // Two processes report no single ID, so nothing is adopted until the window closes.
    expectSequence(launched(), {{5s, player(0), false}, {24s, player(0), false}, {25001ms, player(9), false}}, 0);
}

TEST(LaunchTracker, LimitIsStrictlyMoreThanTwentyFiveSeconds) {
    launch::LaunchTracker tracker = launched();
    EXPECT_FALSE(tracker.observe(player(0, false), at(25s)));
    EXPECT_TRUE(tracker.run);
    EXPECT_FALSE(tracker.observe(player(0, false), at(25s + 1ns)));
    EXPECT_FALSE(tracker.run);
}

TEST(LaunchTracker, AnAdoptedLaunchEndsWhenItsProcessIsNoLongerAlone) {
    expectSequence(launched(), {{5s, player(42), true}, {600s, player(42), true}, {601s, player(0), false}}, 0);
    // Process 43 replaces 42 and ends the launch; it is not adopted in its place, even when seen
    // again.
    expectSequence(launched(), {{5s, player(42), true}, {6s, player(43), false}, {7s, player(43), false}}, 0);
    expectSequence(launched(), {{5s, player(42), true}, {6s, player(0, false), false}}, 0);
}

TEST(LaunchTracker, UncertainChecksChangeNothing) {
    launch::LaunchTracker tracker = launched();
    // 60 s is far past the limit, but an uncertain check does not close the window. The next
    // certain one, at 61 s, does.
    EXPECT_FALSE(tracker.observe(uncertain(), at(60s)));
    EXPECT_TRUE(tracker.run);
    EXPECT_FALSE(tracker.observe(player(0, false), at(61s)));
    EXPECT_FALSE(tracker.run);

    tracker = launched();
    ASSERT_TRUE(tracker.observe(player(42), at(5s)));
    // There is no answer for this one check, yet process 42 stays adopted and is followed again a
    // second later.
    EXPECT_FALSE(tracker.observe(uncertain(), at(6s)));
    EXPECT_TRUE(tracker.observe(player(42), at(7s)));
}

TEST(LaunchTracker, AChangedBuildEndsTheLaunch) {
    // The wrong build ends the pending launch at once, so the right build at 6 s comes too late
    // although the window would still be open.
    expectSequence(launched(), {{5s, player(42, true, "version-1"), false}, {6s, player(42), false}}, 0);
    expectSequence(launched(), {{5s, player(42), true}, {6s, player(0, false, ""), false}}, 0);
}

TEST(LaunchTracker, WithoutALaunchNothingIsAdopted) {
    launch::LaunchTracker tracker;
    EXPECT_FALSE(tracker.observe(player(42), at(1s)));
    EXPECT_EQ(tracker.pid, 0u);
}

}  // namespace
