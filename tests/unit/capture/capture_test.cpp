// The capture, record and discard actions: the order of the capture's checks, its progress
// and outcome as status snapshots show them, and a whole A/B cycle into the history.
#include <gtest/gtest.h>

#include "tests/unit/actions.hpp"

namespace {

using namespace kelva;
using namespace std::chrono_literals;
using namespace kelva::testing;

// Each step removes one obstacle and expects the message of the next check, so the sequence of
// calls is itself the order under test. Moving a check in the capture action changes which message
// appears first.
TEST_F(ActionsTest, CaptureChecksInOrder) {
    EXPECT_EQ(capture(), "Launch one favorite from Kelvadrome and wait for the game to load.");
    ASSERT_EQ(launch(""), "null");
    platform.startPlayer(9);
    // A player is running now, but it was launched without a favorite, so the answer stays the
    // same.
    EXPECT_EQ(capture(), "Launch one favorite from Kelvadrome and wait for the game to load.");
    platform.running.clear();
    platform.clock += 30s;
    launchAndAdopt();
    // A scenario made of spaces counts as blank.
    EXPECT_EQ(capture("   "), "Launch a favorite and describe a repeatable scenario.");
    platform.toolInstalled = false;
    EXPECT_EQ(capture(), "PresentMon Console is not available.");
    // A refused capture must not leave the app marked as busy, or the next attempt would be turned
    // away.
    EXPECT_FALSE(app.capture.running());
    platform.toolInstalled = true;
    ASSERT_EQ(capture(), "null");
    // Nothing has finished the capture started above, so a second capture, a launch and a discard
    // must all be refused.
    EXPECT_EQ(capture(), "Finish the previous capture first.");
    EXPECT_EQ(launch("1818"), "Wait for the capture to finish.");
    EXPECT_EQ(discard(), "Wait for the capture to finish.");
}

TEST_F(ActionsTest, ElapsedRunsFromMinusFiveWhileCapturing) {
    launchAndAdopt();
    platform.frames.clear();
    // A capture that has not ended yet: the queue stays empty until the test fulfils it.
    app.capture.captureStart = core::TimePoint{{}, platform.clock};
    // While this promise is unfulfilled its future isn't ready, which keeps the capture running
    // for as long as the test needs.
    std::promise<capture::Outcome> never;
    app.capture.captureDone = never.get_future();
    // Elapsed is the number of whole seconds since the start, minus five. At 999 ms that is 0 - 5
    // = -5, and at 65900 ms it is 65 - 5 = 60, with the fraction dropped.
    const struct {
        std::chrono::milliseconds after;
        std::int64_t elapsed;
    } cases[] = {{0ms, -5}, {999ms, -5}, {1000ms, -4}, {5000ms, 0}, {65900ms, 60}};
    for (const auto& c : cases) {
        platform.clock = app.capture.captureStart.monotonic + c.after;
        const core::Status snapshot = app.refresh();
        EXPECT_TRUE(snapshot.Capturing);
        EXPECT_EQ(snapshot.Elapsed, c.elapsed) << c.after.count();
    }
    // Once the outcome is there, the next refresh collects it: capturing ends, Elapsed returns to
    // 0 and the error text becomes Failure.
    never.set_value(capture::Outcome{kelva::core::Run{}, core::Error{"PresentMon timed out. No sample saved."}});
    const core::Status after = app.refresh();
    EXPECT_FALSE(after.Capturing);
    EXPECT_EQ(after.Elapsed, 0);
    EXPECT_EQ(after.Failure, "PresentMon timed out. No sample saved.");
}

TEST_F(ActionsTest, AWholeABCycle) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    core::Status measured = finishCapture();
    ASSERT_EQ(platform.toolArguments.size(), 15u);
    EXPECT_EQ(platform.toolArguments[1], "4242");
    ASSERT_TRUE(measured.Result);
    EXPECT_EQ(measured.Result->Scenario, "Lobby walk");
    EXPECT_EQ(measured.Result->Preset, "Performance");
    EXPECT_EQ(measured.Result->Date, "2026-12-16T10:00:05+01:00");
    EXPECT_EQ(measured.Result->Stats, (core::Stats{100, 100, 60}));
    EXPECT_EQ(app.refresh().Result, measured.Result);  // kept until recorded

    // A refused ping must not use up the measurement, since the next call records that same one.
    EXPECT_EQ(record(-1), "Enter a non-negative ping or leave it blank.");
    ASSERT_NE(record(35).find("\"Pending\":{"), std::string::npos);
    // Recording takes the measurement out of the status, so the record call after it finds none.
    EXPECT_FALSE(app.refresh().Result);
    EXPECT_EQ(record(), "No measurement available.");

    // Run B needs another preset: the same favorite launched safely runs Default.
    platform.running.clear();
    // This refresh lets the app notice that the first player has gone before the second launch.
    app.refresh();
    ASSERT_EQ(launch("1818", true), "null");
    platform.startPlayer(5151);
    ASSERT_TRUE(app.refresh().Launched);
    // The scenario has to repeat run A's text, or the capture would be refused as not comparable.
    EXPECT_EQ(capture("Lobby walk"), "null");
    ASSERT_TRUE(finishCapture().Result);
    // Pending going back to null shows that run B completed the pair instead of becoming a new run
    // A.
    ASSERT_NE(record(std::nullopt, true).find("\"Pending\":null"), std::string::npos);
    const core::State stored = *app.store.read("state");
    ASSERT_EQ(stored.History->size(), 1u);
    EXPECT_EQ(stored.History->front().A.Preset, "Performance");
    // The ping given with run A has to survive being stored while run B was launched and measured.
    EXPECT_EQ(stored.History->front().A.Ping, 35);
    EXPECT_EQ(stored.History->front().B.Preset, "Default");
    EXPECT_TRUE(stored.History->front().Changed);
}

TEST_F(ActionsTest, SamePresetAsRunAIsRefused) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    ASSERT_TRUE(finishCapture().Result);
    ASSERT_NE(record().find("\"Pending\""), std::string::npos);
    // The refusal comes when the capture is requested, so nobody measures for a minute only to
    // learn that the run can't be used.
    EXPECT_EQ(capture(),
              "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.");
}

TEST_F(ActionsTest, FailureIsKeptUntilTheNextCapture) {
    launchAndAdopt();
    // A hundred frames of 10 ms cover one second, far short of the minute required. The 6000
    // frames used further down make 60 seconds.
    platform.frames = std::vector<double>(100, 10.0);
    ASSERT_EQ(capture(), "null");
    const core::Status failed = finishCapture();
    EXPECT_FALSE(failed.Result);
    EXPECT_EQ(failed.Failure, "Incomplete 60-second capture. Keep Roblox running in the foreground and try again.");
    // Reading the status doesn't clear the failure, so repeated refreshes keep showing it.
    EXPECT_EQ(app.refresh().Failure, failed.Failure);
    EXPECT_EQ(record(), "No measurement available.");
    platform.frames = std::vector<double>(6000, 10.0);
    ASSERT_EQ(capture(), "null");
    // The old failure goes away when a new capture starts, before that capture has an outcome.
    EXPECT_EQ(app.refresh().Failure, "");
}

TEST_F(ActionsTest, DiscardDropsTheMeasurementOrElseRunA) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    ASSERT_TRUE(finishCapture().Result);
    ASSERT_NE(record().find("\"Pending\":{"), std::string::npos);
    // With run A recorded and the preset unchanged, a real second capture is refused. That is why
    // the measurement is put in place by hand below.
    ASSERT_EQ(capture(),
              "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.");

    app.capture.result = app.store.read("state")->Pending;  // a measurement waiting beside run A
    // The first discard removes the waiting measurement and leaves run A pending. The second finds
    // no measurement and drops run A.
    ASSERT_NE(discard().find("\"Pending\":{"), std::string::npos);
    EXPECT_FALSE(app.capture.result);
    EXPECT_NE(discard().find("\"Pending\":null"), std::string::npos);
}

}  // namespace
