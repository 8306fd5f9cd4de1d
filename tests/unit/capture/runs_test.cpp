/*
 * Tests the rules for measured runs directly on values, with no application or store involved. One
 * function checks a run's own numbers, another compares a new run with the pending run A in the
 * state, and recording applies such rules before it changes the state. Most tests start from one
 * acceptable run and alter a detail, so an unexpected message points to that detail. The last test
 * covers how local time and its offset are written as text.
 */
#include "capture/runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/unit/support.hpp"

namespace {

using namespace kelva;

const std::string incomplete = "A complete 60-second measurement is required.";
const std::string badPing = "Enter a non-negative ping or leave it blank.";
const std::string notLaunched = "Launch a favorite and describe a repeatable scenario.";
const std::string badBaseline = "Incomplete baseline. Discard A and repeat the test.";
const std::string notComparable =
    "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.";

// A run that passes validation. The preset is the parameter because it is the one property in
// which runs A and B have to differ.
kelva::core::Run measured(std::string preset = "Default") {
    kelva::core::Run run;
    run.Game = "1818";
    run.Scenario = "Lobby walk";
    run.Build = "version-7e57ca7a1060";
    run.Preset = std::move(preset);
    run.Stats = {143.5, 60.25, 60};
    return run;
}

// Turns success into an empty string, so the tables can list accepted and refused cases in the
// same column.
std::string message(const core::Result<void>& result) { return result ? "" : result.error().message; }

TEST(RunValidate, NeedsAWholeMinuteAndASensiblePing) {
    // Comparisons with NaN are false, so a simple test for values below or equal to zero would let
    // it through. Infinity is above zero and needs its own refusal too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A length of 59 or 61 seconds passes, while 58.9 and 61.1 don't. A ping of 0 is allowed and a
    // missing one is fine. The last case has both bad figures and a bad ping, and expects the
    // complaint about the figures, which fixes the order of the checks.
    const struct {
        core::Stats stats;
        std::optional<double> ping;
        std::string expected;
    } cases[] = {
        {{100, 50, 60}, {}, ""},           {{100, 50, 59}, {}, ""},           {{100, 50, 61}, {}, ""},
        {{100, 50, 58.9}, {}, incomplete}, {{100, 50, 61.1}, {}, incomplete}, {{0, 50, 60}, {}, incomplete},
        {{100, 0, 60}, {}, incomplete},    {{inf, 50, 60}, {}, incomplete},   {{100, nan, 60}, {}, incomplete},
        {{100, 50, 60}, 0.0, ""},          {{100, 50, 60}, -1.0, badPing},    {{100, 50, 60}, inf, badPing},
        {{100, 50, 60}, nan, badPing},     {{0, 0, 0}, -1.0, incomplete},
    };
    for (const auto& c : cases) {
        kelva::core::Run run = measured();
        run.Stats = c.stats;
        run.Ping = c.ping;
        EXPECT_EQ(message(capture::validate(run)), c.expected) << c.stats.FPS << " " << c.stats.Seconds;
    }
}

TEST(CheckRun, RunAMustMatchEverythingButThePreset) {
    core::State withA;
    withA.Pending = measured("Default");
    kelva::core::Run shortA = measured("Default");
    // One second below the shortest accepted length, so this run A can't serve as a baseline.
    shortA.Stats.Seconds = 58;
    core::State withShortA;
    withShortA.Pending = shortA;

    // Starts from a preset other than run A's, so the altered field is the sole reason for a
    // refusal.
    auto changed = [](auto change) {
        kelva::core::Run run = measured("Performance");
        change(run);
        return run;
    };
    // The cases with an empty state show that game, scenario, build and preset are required even
    // when there is nothing to compare with. Scenarios are compared exactly, so a difference in
    // case is enough to refuse. An incomplete run A is refused with its own message although the
    // new run would match it.
    const struct {
        const char* what;
        core::State state;
        kelva::core::Run run;
        std::string expected;
    } cases[] = {
        {"first run", core::State{}, measured(), ""},
        {"plain launch", core::State{}, changed([](kelva::core::Run& r) { r.Game = ""; }), notLaunched},
        {"blank scenario", core::State{}, changed([](kelva::core::Run& r) { r.Scenario = " \t"; }), notLaunched},
        {"no build", core::State{}, changed([](kelva::core::Run& r) { r.Build = ""; }), notLaunched},
        {"no preset", core::State{}, changed([](kelva::core::Run& r) { r.Preset = ""; }), notLaunched},
        {"other preset", withA, measured("Performance"), ""},
        {"same preset", withA, measured("Default"), notComparable},
        {"scenario differs in case", withA, changed([](kelva::core::Run& r) { r.Scenario = "lobby walk"; }),
         notComparable},
        {"other game", withA, changed([](kelva::core::Run& r) { r.Game = "42"; }), notComparable},
        {"other build", withA, changed([](kelva::core::Run& r) { r.Build = "version-1"; }), notComparable},
        {"incomplete A", withShortA, measured("Performance"), badBaseline},
    };
    for (const auto& c : cases) EXPECT_EQ(message(capture::checkRun(c.state, c.run)), c.expected) << c.what;
}

TEST(Record, FirstRunWaitsAsAAndTheNextCompletesAComparisonAtTheFront) {
    core::State state;
    // One older comparison is already there, so adding at the front can be told apart from adding
    // at the end.
    state.History = std::vector<core::Comparison>{{measured("Balanced"), measured("Custom"), false}};
    ASSERT_EQ(message(capture::record(state, false, measured("Default"))), "");
    EXPECT_EQ(state.Pending, measured("Default"));
    EXPECT_EQ(state.History->size(), 1u);

    ASSERT_EQ(message(capture::record(state, true, measured("Performance"))), "");
    EXPECT_FALSE(state.Pending);
    ASSERT_EQ(state.History->size(), 2u);
    // The earlier pending run becomes A, the new one B, and the flag is the one passed with the
    // second call.
    EXPECT_EQ(state.History->front(), (core::Comparison{measured("Default"), measured("Performance"), true}));
}

TEST(Record, RefusesAndChangesNothing) {
    core::State state;
    state.Pending = measured("Default");
    const core::State before = state;
    kelva::core::Run run = measured("Performance");
    // The preset differs from run A's, so the negative ping is the one thing wrong. The next call
    // has the opposite problem: good figures but the same preset.
    run.Ping = -1;
    EXPECT_EQ(message(capture::record(state, false, run)), badPing);
    EXPECT_EQ(message(capture::record(state, false, measured("Default"))), notComparable);
    // Neither refusal may leave a trace, so recording has to finish its checks before it touches
    // Pending or History.
    EXPECT_EQ(state, before);
}

class FixedZone : public kelva::testing::ForwardingPlatform {
public:
    int offset = 0;
    platform::LocalTime localTime(std::chrono::system_clock::time_point) override {
        // Ignores the time it is given and returns fixed fields. The single-digit month, day,
        // hour, minute and second show that each is padded to two digits.
        return {2026, 3, 7, 9, 5, 1, offset};
    }
};

TEST(Rfc3339, WritesTheLocalOffsetOrZ) {
    FixedZone zone;
    // Offsets are in minutes. 345 is 5 * 60 + 45, giving +05:45, and -330 gives -05:30. In C++
    // both the quotient and the remainder of -330 by 60 are negative, so the sign has to be
    // written once and the digits taken from the absolute value. Zero is written as Z and not as
    // +00:00.
    const struct {
        int offset;
        std::string expected;
    } cases[] = {
        {0, "2026-03-07T09:05:01Z"},
        {60, "2026-03-07T09:05:01+01:00"},
        {-330, "2026-03-07T09:05:01-05:30"},
        {345, "2026-03-07T09:05:01+05:45"},
    };
    for (const auto& c : cases) {
        zone.offset = c.offset;
        EXPECT_EQ(capture::rfc3339(zone, {}), c.expected);
    }
}

}  // namespace
