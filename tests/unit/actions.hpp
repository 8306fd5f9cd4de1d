#pragma once

// The actions against a faked Player: the processes, the protocol registration, the shell,
// PresentMon and the clock are the test's, while the files are real. The launch and the
// capture tests share it, since a measurement always follows a launch.

#include <gtest/gtest.h>

#include <thread>

#include "app/application.hpp"
#include "core/json.hpp"
#include "tests/unit/support.hpp"

namespace kelva::testing {

using namespace std::chrono_literals;

inline const std::string build = "version-7e57ca7a1060";

class FakePlayer : public ForwardingPlatform {
public:
    TempFolder root;
    core::Path folder = root.path() / "Roblox" / "Versions" / build;
    std::vector<platform::ProcessEntry> running;
    bool snapshotFails = false;
    bool toolInstalled = true;
    std::vector<std::string> opened;
    std::chrono::steady_clock::time_point clock{1h};
    // Milliseconds between frames that the fake tool writes; empty writes no file.
    std::vector<double> frames = std::vector<double>(6000, 10.0);
    std::vector<std::string> toolArguments;

    FakePlayer() {
        std::filesystem::create_directories(folder);
        writeBytes(folder / "RobloxPlayerBeta.exe", "player");
    }

    void startPlayer(std::uint32_t pid) { running.push_back({pid, "RobloxPlayerBeta.exe"}); }

    std::optional<std::string> environment(std::string_view name) override {
        if (name == "LOCALAPPDATA") return core::utf8(root.path());
        if (name == "ProgramFiles" || name == "ProgramFiles(x86)") return std::nullopt;
        return ForwardingPlatform::environment(name);
    }
    core::Result<std::vector<platform::ProcessEntry>> processes() override {
        if (snapshotFails) return core::fail("snapshot failed.");
        return running;
    }
    core::Result<std::string> protocolCommand(std::string_view) override {
        return "\"" + core::utf8(folder / "RobloxPlayerBeta.exe") + "\" %1";
    }
    core::Result<void> openAddress(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    std::optional<core::Path> findOnPath(std::string_view name) override {
        if (!toolInstalled) return std::nullopt;
        return root.path() / "tools" / std::string(name);
    }
    platform::ChildResult runHidden(const core::Path&, std::span<const std::string> arguments,
                                    std::chrono::milliseconds) override {
        toolArguments.assign(arguments.begin(), arguments.end());
        if (!frames.empty()) {
            std::string csv = "ProcessID,MsBetweenPresents\n";
            for (double ms : frames) csv += arguments[1] + "," + std::to_string(ms) + "\n";
            writeBytes(core::pathFromUtf8(arguments.back()), csv);
        }
        return {platform::ChildResult::Ending::exited, 0, ""};
    }
    // The machine's temporary folder is not the test's to sweep.
    core::Result<std::vector<platform::TemporaryFolder>> temporaryFolders(std::string_view) override {
        return std::vector<platform::TemporaryFolder>{};
    }
    std::chrono::steady_clock::time_point monotonicNow() override { return clock; }
    platform::LocalTime localTime(std::chrono::system_clock::time_point) override {
        return {2026, 12, 16, 10, 0, 5, 60};
    }
};

class ActionsTest : public ::testing::Test {
protected:
    FakePlayer platform;
    app::Application app{platform, platform.root.path() / "Kelvadrome"};

    void SetUp() override {
        std::filesystem::create_directories(app.store.dir);
        core::State state = state::defaultState();
        state.Profiles->push_back({"Fast", "Performance", core::FlagMap{}});
        state.Games = std::vector<core::Game>{{"Tower", "1818", "Fast"}, {"Obby", "42", "Personal"}};
        ASSERT_TRUE(app.store.save(state));
    }

    // A capture task still running would outlive the fake it works with.
    void TearDown() override {
        if (app.capture.captureDone && app.capture.captureDone->valid()) app.capture.captureDone->wait();
    }

    std::string call(const core::Request& req) {
        auto reply = app.call(req);
        if (!reply) return reply.error().message;
        auto text = std::visit(
            [](const auto& value) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
                    return "null";
                } else {
                    return *core::json::encode(value, core::json::Layout::compact);
                }
            },
            *reply);
        return text;
    }
    std::string launch(std::string game = "", bool safe = false) {
        core::Request req;
        req.Action = "launch";
        req.Game = std::move(game);
        req.Safe = safe;
        return call(req);
    }
    std::string capture(std::string scenario = " Lobby walk ") {
        core::Request req;
        req.Action = "capture";
        req.Scenario = std::move(scenario);
        return call(req);
    }
    std::string record(std::optional<double> ping = std::nullopt, bool changed = false) {
        core::Request req;
        req.Action = "record";
        req.Ping = ping;
        req.Changed = changed;
        return call(req);
    }
    std::string discard() {
        core::Request req;
        req.Action = "discard";
        return call(req);
    }
    // Waits for the capture task and takes its outcome, as the page's polling would.
    core::Status finishCapture() {
        for (int i = 0; i < 500 && app.capture.running(); ++i) {
            app.capture.pollCapture();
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

}  // namespace kelva::testing
