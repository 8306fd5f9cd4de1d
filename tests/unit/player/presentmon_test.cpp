// The PresentMon capture with a fake tool: every outcome of the child, the
// command line, the time limit and the temporary folder's removal.
#include "player/presentmon.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;
using namespace std::chrono_literals;

using Ending = platform::ChildResult::Ending;

// Stands in for the tool, the clock and the temporary folder, and records what the capture asked
// for. The other platform calls are forwarded, so files are really written and removed inside the
// test's own folder.
class ToolPlatform : public kelva::testing::ForwardingPlatform {
public:
    explicit ToolPlatform(core::Path temp) : temp_(std::move(temp)) {}

    // The answer to findOnPath whatever name is searched; empty means not found.
    std::optional<core::Path> tool;
    std::optional<std::string> folderFailure;
    std::optional<std::string> readFailure;  // the second read of the CSV fails with it
    // What the tool does: it may write the output file and advance the clock.
    std::function<platform::ChildResult(ToolPlatform&, const core::Path& output)> behaviour;

    std::vector<std::string> searched;
    int runs = 0;
    core::Path program;
    std::vector<std::string> arguments;
    std::chrono::milliseconds limit{};
    // Time moves only when a behaviour adds to it, so the limit can be met to the millisecond
    // without waiting.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // The folder made last; it stays empty as long as none was created, which some tests check.
    core::Path folder;

    std::optional<core::Path> findOnPath(std::string_view name) override {
        searched.emplace_back(name);
        return tool;
    }
    // Nothing was left behind by earlier captures unless a test says so.
    core::Result<std::vector<platform::TemporaryFolder>> temporaryFolders(std::string_view) override {
        return std::vector<platform::TemporaryFolder>{};
    }
    core::Result<core::Path> createTemporaryFolder(std::string_view prefix) override {
        // Fails before anything is created or recorded, so `folder` stays unchanged.
        if (folderFailure) return core::fail(*folderFailure);
        folder = temp_ / core::pathFromUtf8(std::string(prefix) + std::to_string(++made_));
        std::filesystem::create_directory(folder);
        return folder;
    }
    platform::ChildResult runHidden(const core::Path& path, std::span<const std::string> given,
                                    std::chrono::milliseconds timeLimit) override {
        ++runs;
        program = path;
        // Copied, because the span refers to the caller's strings and the test looks at them after
        // the call has returned.
        arguments.assign(given.begin(), given.end());
        limit = timeLimit;
        // The fake finds its output file in the last argument, so the capture must keep the path
        // at the end of the command line.
        return behaviour(*this, core::pathFromUtf8(arguments.back()));
    }
    core::Result<std::size_t> readSome(platform::OpenFile& file, std::span<char> buffer) override {
        // The counter moves only while a failure is set. The first read succeeds and the second
        // fails, which puts the error in the middle of the file.
        if (readFailure && reads_++ > 0) return core::fail(*readFailure);
        // At most 64 bytes per read, little more than the 58-byte header line, so even a short CSV
        // takes several reads and the second one is reached. The minimum keeps first() within a
        // smaller buffer.
        return ForwardingPlatform::readSome(file, buffer.first(std::min<std::size_t>(buffer.size(), 64)));
    }
    std::chrono::steady_clock::time_point monotonicNow() override { return now; }

private:
    core::Path temp_;
    int made_ = 0;
    int reads_ = 0;
};

// The default process is the 4242 that the parameterized test captures; another pid makes the rows
// foreign.
std::string csv(int rows, std::string_view interval, std::string_view pid = "4242") {
    std::string text = "Application,ProcessID,SwapChainAddress,MsBetweenPresents\r\n";
    for (int i = 0; i < rows; ++i)
        text += "RobloxPlayerBeta.exe," + std::string(pid) + ",0x1," + std::string(interval) + "\r\n";
    return text;
}

// A tool that runs for `seconds`, writes `output` unless it is empty, and ends as told.
std::function<platform::ChildResult(ToolPlatform&, const core::Path&)> tool(int seconds,
                                                                            std::optional<std::string> output,
                                                                            platform::ChildResult result) {
    // Captured by value, since the function is called long after these parameters are gone.
    return [=](ToolPlatform& platform, const core::Path& file) {
        platform.now += std::chrono::seconds(seconds);
        // What counts is whether a value is present, not its length. nullopt leaves no file, which
        // ends in "PresentMon produced no frames.", while an empty string makes an empty file and
        // ends in "No capture data."
        if (output) writeBytes(file, *output);
        return result;
    };
}

// The values are the way the child ended, its exit code and the platform's error text.
const platform::ChildResult exit0{Ending::exited, 0, {}};
const platform::ChildResult exit1{Ending::exited, 1, {}};
const platform::ChildResult killed{Ending::killed, 0, {}};
// The error text here and in `unknown` does not reach the user: the cases using them expect the
// general message `failed`.
const platform::ChildResult notStarted{Ending::notStarted, 0, "start PresentMon.exe: Permission denied"};
const platform::ChildResult unknown{Ending::unknown, 0, "wait PresentMon.exe: No child processes"};

const std::string failed = "Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.";
const std::string timedOut = "PresentMon timed out. No sample saved.";

// What the fake tool does and how the capture must end, either with Stats or with exactly this
// message. The read failure comes last with a default, so cases that don't need it leave it out.
struct Case {
    std::string name;
    std::function<platform::ChildResult(ToolPlatform&, const core::Path&)> behaviour;
    std::variant<core::Stats, std::string> expected;
    std::optional<std::string> readFailure = std::nullopt;
};

class Capture : public ::testing::TestWithParam<Case> {};

TEST_P(Capture, EndsAsTheToolDid) {
    TempFolder temp;
    ToolPlatform platform(temp.path());
    // Nothing creates this file. The path is accepted for its absolute form, and the fake runs in
    // its place.
    platform.tool = temp.path() / "bin" / "PresentMon.exe";
    platform.behaviour = GetParam().behaviour;
    platform.readFailure = GetParam().readFailure;

    // The limit of 3 s tells apart the messages of a tool that failed. Measured advances the clock
    // by 65 s and still succeeds, because it exited with 0.
    const auto result = player::capture(platform, 4242, 3s);
    expectOutcome(result, GetParam().expected);

    EXPECT_EQ(platform.runs, 1);
    EXPECT_EQ(platform.program, *platform.tool);
    EXPECT_EQ(platform.limit, 3s);
    EXPECT_TRUE(core::utf8(platform.folder.filename()).starts_with("kelvadrome-"));
    // Pins the whole command line with its order. The delay of 5 s and the 60 s of recording make
    // the 65 s that the successful cases let pass.
    EXPECT_EQ(platform.arguments,
              (std::vector<std::string>{"--process_id", "4242", "--session_name", "Kelvadrome",
                                        "--stop_existing_session", "--v1_metrics", "--delay", "5", "--timed", "60",
                                        "--terminate_after_timed", "--terminate_on_proc_exit", "--no_track_input",
                                        "--output_file", core::utf8(platform.folder / "frames.csv")}));
    // Checked after every outcome, failures included: the capture's folder has to go together with
    // the CSV in it.
    EXPECT_TRUE(folderNames(temp.path()).empty()) << "the temporary capture folder is left behind";
}

// A failing tool is reported as timed out once the clock has reached the limit: at 3 s exit code 1
// gives `timedOut`, at 2,999 ms `failed`. A complete CSV doesn't help when the exit code is 1 or
// the ending is unknown. After exit code 0 the outcome depends on the file, so the messages of the
// frame statistics come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Capture,
    ::testing::Values(Case{"Measured", tool(65, csv(6000, "10"), exit0), core::Stats{100, 100, 60}},
                      Case{"CouldNotStart", tool(0, std::nullopt, notStarted), failed},
                      Case{"ExitsWithOneAfterTwoSeconds", tool(2, std::nullopt, exit1), failed},
                      Case{"ExitsWithOneLeavingAFullCsv", tool(2, csv(6000, "10"), exit1), failed},
                      Case{"EndsUnknownLeavingAFullCsv", tool(2, csv(6000, "10"), unknown), failed},
                      Case{"KilledAtTheLimit", tool(3, std::nullopt, killed), timedOut},
                      Case{"FailsOnceTheLimitHasRunOut", tool(3, std::nullopt, exit1), timedOut},
                      Case{"FailsJustBeforeTheLimit",
                           [](ToolPlatform& p, const core::Path&) {
                               // Set by hand because tool() counts whole seconds, and this case
                               // needs the last millisecond before the limit.
                               p.now += 2999ms;
                               return exit1;
                           },
                           failed},
                      Case{"NoOutputFile", tool(65, std::nullopt, exit0), "PresentMon produced no frames."},
                      Case{"EmptyOutputFile", tool(65, "", exit0), "No capture data."},
                      Case{"EndedEarly", tool(30, csv(3000, "10"), exit0),
                           "Incomplete 60-second capture. Keep Roblox running in the foreground and try again."},
                      Case{"OtherProcessInTheCsv", tool(65, csv(6000, "10", "17"), exit0),
                           "Unexpected Player process in capture. Repeat the run."},
                      Case{"UnreadableOutput", tool(65, csv(6000, "10"), exit0), "read frames.csv: Input/output error",
                           "read frames.csv: Input/output error"}),
    [](const auto& tested) { return tested.param.name; });

TEST(CaptureTool, WithoutTheToolNothingIsCreatedOrRun) {
    TempFolder temp;
    ToolPlatform platform(temp.path());
    // Not found, a bare name and a relative path are treated alike. A path that is not absolute
    // would depend on the current directory, so it counts as no tool.
    for (std::optional<core::Path> found :
         {std::optional<core::Path>(), std::optional<core::Path>(core::Path("PresentMon.exe")),
          std::optional<core::Path>(core::Path("bin") / "PresentMon.exe")}) {
        platform.tool = found;
        EXPECT_EQ(player::presentMon(platform), core::Path());
        EXPECT_EQ(player::capture(platform, 1, 3s).error().message,
                  "Install PresentMon Console as PresentMon.exe on PATH, then reopen Kelvadrome.");
    }
    EXPECT_EQ(platform.runs, 0);
    // createTemporaryFolder was not reached, so there is nothing to clean up.
    EXPECT_TRUE(platform.folder.empty());
    EXPECT_EQ(platform.searched.back(), "PresentMon.exe");
}

TEST(CaptureTool, IsTheAbsolutePathFound) {
    TempFolder temp;
    ToolPlatform platform(temp.path());
    platform.tool = temp.path() / "PresentMon.exe";
    EXPECT_EQ(player::presentMon(platform), temp.path() / "PresentMon.exe");
}

TEST(CaptureTool, AFolderThatCannotBeMadeIsThePlatformsError) {
    TempFolder temp;
    ToolPlatform platform(temp.path());
    platform.tool = temp.path() / "PresentMon.exe";
    // The platform's text must come back word for word, not replaced by the general capture
    // message.
    platform.folderFailure = "mkdir /tmp/kelvadrome-1: No space left on device";
    EXPECT_EQ(player::capture(platform, 1, 3s).error().message, "mkdir /tmp/kelvadrome-1: No space left on device");
    // Without a folder there is no place for the output, so the tool must not be started.
    EXPECT_EQ(platform.runs, 0);
}

TEST(CaptureTool, TheProductLimitIsNinetySeconds) {
    TempFolder temp;
    ToolPlatform platform(temp.path());
    platform.tool = temp.path() / "PresentMon.exe";
    // The tool fails at once, as the outcome doesn't matter here, only the limit it was handed.
    platform.behaviour = tool(0, std::nullopt, exit1);
    (void)player::capture(platform, 1);
    // The default must exceed the 65 s a full run takes; 90 s leaves 25 s for starting and
    // finishing.
    EXPECT_EQ(platform.limit, 90s);
    EXPECT_EQ(platform.arguments[1], "1");
}

TEST(CaptureTool, TheProcessIDIsPlainDecimal) {
    // The largest 32-bit value shows that the number is neither turned negative nor grouped.
    EXPECT_EQ(player::presentMonArguments(4294967295u, core::Path("out.csv"))[1], "4294967295");
    // Zero is written like any other process: the count stays at fifteen, so the option and its
    // value are not dropped.
    EXPECT_EQ(player::presentMonArguments(0, core::Path("out.csv")).size(), 15u);
}

// The temporary folder as the sweep sees it: names with their last change, relative to
// the capture's start.
class LeftoverPlatform : public ToolPlatform {
public:
    using ToolPlatform::ToolPlatform;
    // A wall clock separate from the monotonic one, because the age of a folder is judged by the
    // time of its last change. It stands still, so an age of 90 s is exactly 90 s.
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point(std::chrono::hours(500000));
    std::vector<std::pair<std::string, std::chrono::seconds>> leftovers;  // name, age
    std::optional<std::string> listFailure;
    // Names of the listed folders the sweep asked to remove, in the order of the calls.
    std::vector<std::string> removed;

    std::chrono::system_clock::time_point wallNow() override { return wall; }
    core::Result<std::vector<platform::TemporaryFolder>> temporaryFolders(std::string_view prefix) override {
        EXPECT_EQ(prefix, "kelvadrome-");
        if (listFailure) return core::fail(*listFailure);
        std::vector<platform::TemporaryFolder> found;
        // The age is turned into a time of last change, wall - age. The paths are merely listed,
        // not created on disk.
        for (const auto& [name, age] : leftovers) found.push_back({core::Path("/tmp") / name, wall - age});
        return found;
    }
    core::Result<void> removeTree(const core::Path& path) override {
        // Folders directly in /tmp are the invented leftovers: their removal is recorded, and
        // nothing real is touched. The capture's own folder lies inside the test's folder and is
        // really removed.
        if (path.parent_path() == "/tmp") {
            removed.push_back(core::utf8(path.filename()));
            return {};
        }
        return ToolPlatform::removeTree(path);
    }
};

TEST(CaptureTool, RemovesOnlyItsOwnFoldersOlderThanTheLimitFirst) {
    TempFolder temp;
    LeftoverPlatform platform(temp.path());
    platform.tool = temp.path() / "PresentMon.exe";
    // Two conditions must both hold: exactly sixteen lower-case hexadecimal digits after the
    // prefix, and an age above 90 s. So 91 s goes and 90 s stays, and upper-case letters or a
    // seventeenth digit protect even an old folder. The folder of 5 s stays although the capture
    // below is given a limit of 3 s, so the sweep does not use that shorter limit.
    platform.leftovers = {
        {"kelvadrome-0123456789abcdef", 91s},    // left by a capture cut short
        {"kelvadrome-fedcba9876543210", 3600s},  // and another, long ago
        {"kelvadrome-00112233445566aa", 90s},    // a capture may still be running at the limit
        {"kelvadrome-aabbccddeeff0011", 5s},     // one that runs now
        {"kelvadrome-notes", 3600s},             // not a name the capture makes
        {"kelvadrome-0123456789ABCDEF", 3600s},
        {"kelvadrome-0123456789abcdef0", 3600s},
    };
    platform.behaviour = [](ToolPlatform& p, const core::Path&) {
        // The cast holds because this behaviour is installed on a LeftoverPlatform. Both removals
        // must already be recorded while the tool runs, which a check after the capture could not
        // tell.
        EXPECT_EQ(static_cast<LeftoverPlatform&>(p).removed.size(), 2u) << "the sweep comes before the tool runs";
        return exit1;
    };
    (void)player::capture(platform, 1, 3s);
    // The capture's own folder is missing from this list because it does not lie directly in /tmp.
    EXPECT_EQ(platform.removed,
              (std::vector<std::string>{"kelvadrome-0123456789abcdef", "kelvadrome-fedcba9876543210"}));
}

TEST(CaptureTool, AFailedSweepDoesNotStopTheCapture) {
    TempFolder temp;
    LeftoverPlatform platform(temp.path());
    platform.tool = temp.path() / "PresentMon.exe";
    // Only the listing fails; creating the capture's folder still works, so the two errors can be
    // told apart.
    platform.listFailure = "open /tmp: Permission denied";
    platform.behaviour = tool(65, csv(6000, "10"), exit0);
    // The sweep is mere housekeeping: its error is dropped and the complete CSV is measured as
    // usual.
    EXPECT_TRUE(player::capture(platform, 4242, 3s));
    EXPECT_TRUE(platform.removed.empty());
}

}  // namespace
