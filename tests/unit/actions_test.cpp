// The launch, capture, record, discard and refresh actions against a faked Player: the
// processes, the protocol registration, the shell, PresentMon and the clock are the
// test's, while the files are real.
#include <gtest/gtest.h>

#include <thread>

#include "app/application.hpp"
#include "app/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace std::chrono_literals;
using kelva::testing::TempFolder;

const std::string build = "version-7e57ca7a1060";

class FakePlayer : public kelva::testing::ForwardingPlatform {
public:
    TempFolder root;
    Path folder = root.path() / "Roblox" / "Versions" / build;
    std::vector<ProcessEntry> running;
    bool snapshotFails = false;
    bool toolInstalled = true;
    std::vector<std::string> opened;
    std::chrono::steady_clock::time_point clock{1h};
    // Milliseconds between frames that the fake tool writes; empty writes no file.
    std::vector<double> frames = std::vector<double>(6000, 10.0);
    std::vector<std::string> toolArguments;

    FakePlayer() {
        std::filesystem::create_directories(folder);
        kelva::testing::writeBytes(folder / "RobloxPlayerBeta.exe", "player");
    }

    void startPlayer(std::uint32_t pid) { running.push_back({pid, "RobloxPlayerBeta.exe"}); }

    std::optional<std::string> environment(std::string_view name) override {
        if (name == "LOCALAPPDATA") return utf8(root.path());
        if (name == "ProgramFiles" || name == "ProgramFiles(x86)") return std::nullopt;
        return ForwardingPlatform::environment(name);
    }
    Result<std::vector<ProcessEntry>> processes() override {
        if (snapshotFails) return fail("snapshot failed.");
        return running;
    }
    Result<std::string> protocolCommand(std::string_view) override {
        return "\"" + utf8(folder / "RobloxPlayerBeta.exe") + "\" %1";
    }
    Result<void> openAddress(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    std::optional<Path> findOnPath(std::string_view name) override {
        if (!toolInstalled) return std::nullopt;
        return root.path() / "tools" / std::string(name);
    }
    ChildResult runHidden(const Path&, std::span<const std::string> arguments, std::chrono::milliseconds) override {
        toolArguments.assign(arguments.begin(), arguments.end());
        if (!frames.empty()) {
            std::string csv = "ProcessID,MsBetweenPresents\n";
            for (double ms : frames) csv += arguments[1] + "," + std::to_string(ms) + "\n";
            kelva::testing::writeBytes(pathFromUtf8(arguments.back()), csv);
        }
        return {ChildResult::Ending::exited, 0, ""};
    }
    std::chrono::steady_clock::time_point monotonicNow() override { return clock; }
    LocalTime localTime(std::chrono::system_clock::time_point) override { return {2026, 12, 16, 10, 0, 5, 60}; }
};

class ActionsTest : public ::testing::Test {
protected:
    FakePlayer platform;
    application app = makeApplication();

    application makeApplication() {
        application made;
        made.platform = &platform;
        made.dir = platform.root.path() / "Kelvadrome";
        std::filesystem::create_directories(made.dir);
        return made;
    }

    void SetUp() override {
        State state = defaultState();
        state.Profiles->push_back({"Fast", "Performance", FlagMap{}});
        state.Games = std::vector<Game>{{"Tower", "1818", "Fast"}, {"Obby", "42", "Personal"}};
        ASSERT_TRUE(app.save(state));
    }

    // A capture task still running would outlive the fake it works with.
    void TearDown() override {
        if (app.captureDone && app.captureDone->valid()) app.captureDone->wait();
    }

    std::string call(request req) {
        auto reply = app.call(req);
        if (!reply) return reply.error().message;
        auto text = std::visit(
            [](const auto& value) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
                    return "null";
                } else {
                    return *json::encode(value, json::Layout::compact);
                }
            },
            *reply);
        return text;
    }
    std::string launch(std::string game = "", bool safe = false) {
        request req;
        req.Action = "launch";
        req.Game = std::move(game);
        req.Safe = safe;
        return call(req);
    }
    std::string capture(std::string scenario = " Lobby walk ") {
        request req;
        req.Action = "capture";
        req.Scenario = std::move(scenario);
        return call(req);
    }
    std::string record(std::optional<double> ping = std::nullopt, bool changed = false) {
        request req;
        req.Action = "record";
        req.Ping = ping;
        req.Changed = changed;
        return call(req);
    }
    std::string discard() {
        request req;
        req.Action = "discard";
        return call(req);
    }
    // Waits for the capture task and takes its outcome, as the page's polling would.
    status finishCapture() {
        for (int i = 0; i < 500 && app.captureDone; ++i) {
            app.pollCapture();
            std::this_thread::sleep_for(10ms);
        }
        return app.refresh();
    }
    // Launches the favorite and lets its process appear, so it is adopted.
    void launchAndAdopt(std::string game = "1818", std::uint32_t pid = 4242) {
        ASSERT_EQ(launch(game), "null");
        platform.clock += 3s;
        platform.startPlayer(pid);
        ASSERT_TRUE(app.refresh().Launched);
    }
};

TEST_F(ActionsTest, LaunchChecksInOrder) {
    EXPECT_EQ(launch("0042"), "Favorite not found. Check the saved Place ID.");
    EXPECT_EQ(launch("7"), "Favorite not found. Check the saved Place ID.");
    platform.snapshotFails = true;
    EXPECT_EQ(launch("1818"), "Cannot check if Roblox is running. Please retry.");
    platform.snapshotFails = false;

    ASSERT_EQ(launch("1818"), "null");
    EXPECT_EQ(platform.opened, std::vector<std::string>{"roblox://placeId=1818"});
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
    platform.running.pop_back();
    EXPECT_TRUE(app.refresh().Launched);
}

TEST_F(ActionsTest, CaptureChecksInOrder) {
    EXPECT_EQ(capture(), "Launch one favorite from Kelvadrome and wait for the game to load.");
    ASSERT_EQ(launch(""), "null");
    platform.startPlayer(9);
    EXPECT_EQ(capture(), "Launch one favorite from Kelvadrome and wait for the game to load.");
    platform.running.clear();
    platform.clock += 30s;
    launchAndAdopt();
    EXPECT_EQ(capture("   "), "Launch a favorite and describe a repeatable scenario.");
    platform.toolInstalled = false;
    EXPECT_EQ(capture(), "PresentMon Console is not available.");
    EXPECT_FALSE(app.captureDone);
    platform.toolInstalled = true;
    ASSERT_EQ(capture(), "null");
    EXPECT_EQ(capture(), "Finish the previous capture first.");
    EXPECT_EQ(launch("1818"), "Wait for the capture to finish.");
    EXPECT_EQ(discard(), "Wait for the capture to finish.");
}

TEST_F(ActionsTest, ElapsedRunsFromMinusFiveWhileCapturing) {
    launchAndAdopt();
    platform.frames.clear();
    // A capture that has not ended yet: the queue stays empty until the test fulfils it.
    app.captureStart = TimePoint{{}, platform.clock};
    std::promise<outcome> never;
    app.captureDone = never.get_future();
    const struct {
        std::chrono::milliseconds after;
        std::int64_t elapsed;
    } cases[] = {{0ms, -5}, {999ms, -5}, {1000ms, -4}, {5000ms, 0}, {65900ms, 60}};
    for (const auto& c : cases) {
        platform.clock = app.captureStart.monotonic + c.after;
        const status snapshot = app.refresh();
        EXPECT_TRUE(snapshot.Capturing);
        EXPECT_EQ(snapshot.Elapsed, c.elapsed) << c.after.count();
    }
    never.set_value(outcome{kelva::Run{}, Error{"PresentMon timed out. No sample saved."}});
    const status after = app.refresh();
    EXPECT_FALSE(after.Capturing);
    EXPECT_EQ(after.Elapsed, 0);
    EXPECT_EQ(after.Failure, "PresentMon timed out. No sample saved.");
}

TEST_F(ActionsTest, AWholeABCycle) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    status measured = finishCapture();
    ASSERT_EQ(platform.toolArguments.size(), 14u);
    EXPECT_EQ(platform.toolArguments[1], "4242");
    ASSERT_TRUE(measured.Result);
    EXPECT_EQ(measured.Result->Scenario, "Lobby walk");
    EXPECT_EQ(measured.Result->Preset, "Performance");
    EXPECT_EQ(measured.Result->Date, "2026-12-16T10:00:05+01:00");
    EXPECT_EQ(measured.Result->Stats, (Stats{100, 100, 60}));
    EXPECT_EQ(app.refresh().Result, measured.Result);  // kept until recorded

    EXPECT_EQ(record(-1), "Enter a non-negative ping or leave it blank.");
    ASSERT_NE(record(35).find("\"Pending\":{"), std::string::npos);
    EXPECT_FALSE(app.refresh().Result);
    EXPECT_EQ(record(), "No measurement available.");

    // Run B needs another preset: the same favorite launched safely runs Default.
    platform.running.clear();
    app.refresh();
    ASSERT_EQ(launch("1818", true), "null");
    platform.startPlayer(5151);
    ASSERT_TRUE(app.refresh().Launched);
    EXPECT_EQ(capture("Lobby walk"), "null");
    ASSERT_TRUE(finishCapture().Result);
    ASSERT_NE(record(std::nullopt, true).find("\"Pending\":null"), std::string::npos);
    const State stored = *app.read("state");
    ASSERT_EQ(stored.History->size(), 1u);
    EXPECT_EQ(stored.History->front().A.Preset, "Performance");
    EXPECT_EQ(stored.History->front().A.Ping, 35);
    EXPECT_EQ(stored.History->front().B.Preset, "Default");
    EXPECT_TRUE(stored.History->front().Changed);
}

TEST_F(ActionsTest, SamePresetAsRunAIsRefused) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    ASSERT_TRUE(finishCapture().Result);
    ASSERT_NE(record().find("\"Pending\""), std::string::npos);
    EXPECT_EQ(capture(), "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.");
}

TEST_F(ActionsTest, FailureIsKeptUntilTheNextCapture) {
    launchAndAdopt();
    platform.frames = std::vector<double>(100, 10.0);
    ASSERT_EQ(capture(), "null");
    const status failed = finishCapture();
    EXPECT_FALSE(failed.Result);
    EXPECT_EQ(failed.Failure, "Incomplete 60-second capture. Keep Roblox running in the foreground and try again.");
    EXPECT_EQ(app.refresh().Failure, failed.Failure);
    EXPECT_EQ(record(), "No measurement available.");
    platform.frames = std::vector<double>(6000, 10.0);
    ASSERT_EQ(capture(), "null");
    EXPECT_EQ(app.refresh().Failure, "");
}

TEST_F(ActionsTest, DiscardDropsTheMeasurementOrElseRunA) {
    launchAndAdopt();
    ASSERT_EQ(capture(), "null");
    ASSERT_TRUE(finishCapture().Result);
    ASSERT_NE(record().find("\"Pending\":{"), std::string::npos);
    ASSERT_EQ(capture(), "Use the same game, scenario and build with a different preset. Otherwise discard A and restart.");

    app.result = app.read("state")->Pending;  // a measurement waiting beside run A
    ASSERT_NE(discard().find("\"Pending\":{"), std::string::npos);
    EXPECT_FALSE(app.result);
    EXPECT_NE(discard().find("\"Pending\":null"), std::string::npos);
}

}  // namespace
