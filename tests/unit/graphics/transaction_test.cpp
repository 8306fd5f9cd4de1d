/*
 * Exercises withSettings, which writes a preset's flags to the Player's settings file, keeps a
 * managed record of the same bytes and then runs a launch step. The fixture works on real files in
 * a temporary folder, through a platform that can refuse or interrupt chosen operations. Tests
 * apply presets and then compare the settings file, the record and the before copy with the
 * expected bytes. The failure tests pin down the order of the steps: probe, before copy, settings
 * file, record, launch. When the record or the launch fails, the steps before it are undone as far
 * as possible.
 */
#include "graphics/transaction.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;
namespace fs = std::filesystem;

// The catalog has preset settings for this id; the id version-0, used further down, gets none.
const std::string build = "version-7e57ca7a1060";
// Files are compared byte for byte, so these strings carry the exact layout: two spaces of indent
// and no newline at the end.
const std::string performanceBytes = "{\n  \"DFIntTestFrameCap\": \"240\",\n  \"FFlagTestLowQuality\": \"true\"\n}";
const std::string balancedBytes = "{\n  \"DFIntTestFrameCap\": \"120\"\n}";
const std::string launchFailed = "The link could not be opened.";
const std::string changedOutside = "Settings changed outside Kelvadrome. Review them before continuing.";

// The real file system, with the failures it will not produce on demand: a replacement or
// removal of a chosen path that fails, and another program writing in the middle.
class TransactionPlatform : public kelva::testing::ForwardingPlatform {
public:
    std::set<core::Path> refuseReplacing;
    std::set<core::Path> refuseRemoving;
    std::vector<std::pair<core::Path, bool>> foldersCreated;  // path, owner-only
    std::function<void()> whileCreatingFolders;
    int filesWritten = 0;

    core::Result<void> createFolders(const core::Path& path, bool ownerOnly) override {
        foldersCreated.emplace_back(path, ownerOnly);
        // The hook runs after the call is noted and before the folder is really made, so a hook
        // that writes a file there has to create the folder itself.
        if (whileCreatingFolders) whileCreatingFolders();
        return ForwardingPlatform::createFolders(path, ownerOnly);
    }
    core::Result<platform::OpenFile> createTemporaryFile(const core::Path& folder, std::string_view prefix) override {
        // Counts attempts, including a file whose replacement is refused later, so a count of zero
        // means that no write through a temporary file was even begun.
        ++filesWritten;
        return ForwardingPlatform::createTemporaryFile(folder, prefix);
    }
    core::Result<void> replaceFile(const core::Path& from, const core::Path& to) override {
        // Fails before forwarding, so the target keeps its old bytes and the message is the same
        // on every system.
        if (refuseReplacing.contains(to)) return core::fail("Cannot replace " + core::utf8(to) + ": the disk is full.");
        return ForwardingPlatform::replaceFile(from, to);
    }
    core::Result<void> removeFile(const core::Path& path) override {
        if (refuseRemoving.contains(path))
            return core::fail("Cannot delete " + core::utf8(path) + ": access is denied.");
        return ForwardingPlatform::removeFile(path);
    }
};

// A missing file and an empty one are different answers: nullopt against an empty string. The test
// with an empty managed record depends on that.
std::optional<std::string> contents(const core::Path& path) {
    if (!fs::exists(path)) return std::nullopt;
    return readBytes(path);
}

class TransactionTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The store holds a pointer to
    // platform, and the store and player take their paths from folder, so those two have to come
    // first.
    TempFolder folder;
    TransactionPlatform platform;
    state::Store data{&platform, folder.path() / "Kelvadrome"};
    core::Player player{build, false, false, false, 0, folder.path() / "Versions" / build};
    int launches = 0;
    std::optional<std::string> fileAtLaunch;
    std::function<void()> duringLaunch;
    std::string launchError;  // the launch step fails with it when set

    void SetUp() override {
        // Made directly and not through platform, so foldersCreated shows nothing but what
        // withSettings asked for.
        fs::create_directories(data.dir);
        fs::create_directories(player.dir);
    }

    core::Path settingsFile() const { return player.file(); }
    core::Path managedRecord() const { return data.path("managed-" + build); }
    core::Path beforeCopy() const { return data.path("before-" + build); }

    core::Result<void> apply(std::string_view preset, bool confirm = false, const core::Flags& custom = std::nullopt) {
        const graphics::LaunchStep launch = [this]() -> core::Result<void> {
            ++launches;
            // Read before duringLaunch runs, so it holds what the launch step found and not what
            // the hook writes.
            fileAtLaunch = contents(settingsFile());
            // The hook comes before the error is returned, so its interference is already in place
            // when the undo starts.
            if (duringLaunch) duringLaunch();
            if (!launchError.empty()) return core::fail(launchError);
            return {};
        };
        return graphics::withSettings(data, preset, custom, confirm, launch, player);
    }

    std::string errorOf(std::string_view preset, bool confirm = false, const core::Flags& custom = std::nullopt) {
        auto applied = apply(preset, confirm, custom);
        // The marker makes an unexpected success readable in the output of a test that waits for
        // an error.
        return applied ? "(applied)" : applied.error().message;
    }

    void applyOrFail(std::string_view preset) {
        auto applied = apply(preset);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
        // line.
        ASSERT_TRUE(applied.has_value()) << applied.error().message;
    }

    // The settings file and the managed record hold `bytes` (both absent for none).
    void expectManaged(const std::optional<std::string>& bytes) {
        EXPECT_EQ(contents(settingsFile()), bytes);
        EXPECT_EQ(contents(managedRecord()), bytes);
    }
};

// Without a settings file Default has nothing to remove, so not even a folder is created.
TEST_F(TransactionTest, DefaultWithoutSettingsLaunchesAndWritesNothing) {
    applyOrFail("Default");
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(platform.filesWritten, 0);
    EXPECT_TRUE(platform.foldersCreated.empty());
    EXPECT_TRUE(folderNames(player.dir).empty());
    EXPECT_TRUE(folderNames(data.dir).empty());
}

TEST_F(TransactionTest, FirstPresetWritesFileAndRecordBeforeLaunching) {
    applyOrFail("Performance");
    EXPECT_EQ(fileAtLaunch, performanceBytes);
    expectManaged(performanceBytes);
    const std::vector<std::pair<core::Path, bool>> ownerOnlyFolder{{settingsFile().parent_path(), true}};
    EXPECT_EQ(platform.foldersCreated, ownerOnlyFolder);
    // No earlier settings were replaced, so the record stands alone and there is no before copy
    // yet.
    EXPECT_EQ(folderNames(data.dir), std::vector<std::string>{"managed-" + build + ".json"});

    // The same preset again: the bytes are already there, so nothing is written at all.
    const int written = platform.filesWritten;
    applyOrFail("Performance");
    EXPECT_EQ(launches, 2);
    EXPECT_EQ(platform.filesWritten, written);
    EXPECT_EQ(folderNames(data.dir), std::vector<std::string>{"managed-" + build + ".json"});
}

// The before copy reaches one step back. Each switch overwrites it with what the settings file
// held until then: first the Performance bytes, then Balanced, then the custom ones.
TEST_F(TransactionTest, SwitchingPresetsKeepsTheReplacedBytesAsTheBeforeCopy) {
    applyOrFail("Performance");
    applyOrFail("Balanced");
    expectManaged(balancedBytes);
    EXPECT_EQ(contents(beforeCopy()), performanceBytes);

    const std::string customBytes = "{\n  \"DFIntTestFrameCap\": \"60\"\n}";
    EXPECT_TRUE(apply("Custom", false, core::FlagMap{{"DFIntTestFrameCap", "60"}}).has_value());
    expectManaged(customBytes);
    EXPECT_EQ(contents(beforeCopy()), balancedBytes);

    // Going back to Default removes file and record before the launch, but the removed bytes are
    // still saved as the before copy and the emptied folder stays.
    applyOrFail("Default");
    EXPECT_EQ(fileAtLaunch, std::nullopt);
    expectManaged(std::nullopt);
    EXPECT_EQ(contents(beforeCopy()), customBytes);
    EXPECT_TRUE(fs::is_directory(settingsFile().parent_path()));
    EXPECT_EQ(launches, 4);
}

// A settings file counts as managed when the record holds the same bytes; a record that is
// missing, empty or different makes it external. Confirming lets Default launch with such a file,
// but does not let a preset replace it.
TEST_F(TransactionTest, ExternalSettingsAreNeverOverwritten) {
    const std::string byHand = "{\"by\": \"hand\"}";
    struct Setup {
        std::string_view what;
        std::optional<std::string> record;
    };
    const Setup setups[] = {
        {"no managed record", std::nullopt},
        {"an empty managed record", ""},
        {"changed after it was written", balancedBytes},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.what);
        fs::create_directories(settingsFile().parent_path());
        writeBytes(settingsFile(), byHand);
        if (setup.record) writeBytes(managedRecord(), *setup.record);
        launches = 0;

        EXPECT_EQ(errorOf("Performance", true), "External settings found. Resolve them before applying a preset.");
        EXPECT_EQ(errorOf("Default"), "External settings detected. Refresh and review the warning.");
        EXPECT_EQ(launches, 0);
        EXPECT_TRUE(apply("Default", true).has_value());  // confirmed: launch with the settings left as they are
        EXPECT_EQ(launches, 1);
        EXPECT_EQ(fileAtLaunch, byHand);
        EXPECT_EQ(contents(managedRecord()), setup.record);
        // The counter is not reset between setups, so zero here covers the refused and the
        // confirmed calls of every round so far.
        EXPECT_EQ(platform.filesWritten, 0);
        fs::remove(managedRecord());
    }
}

// The player faults are paired with a preset name that is itself wrong. Getting the player's
// message and not "Unknown preset." shows that the player is checked first. A failed process check
// is refused just like a running Player.
TEST_F(TransactionTest, RefusesBeforeTouchingAnything) {
    struct Case {
        std::string_view what;
        std::function<void(core::Player&)> change;
        std::string_view preset;
        std::string_view error;
    };
    const std::string stopFirst = "Close Roblox and verify the Player is stopped before changing settings.";
    const Case cases[] = {
        {"no build", [](core::Player& p) { p.Build.clear(); }, "Bogus", "Install the official website Player first."},
        {"no folder", [](core::Player& p) { p.dir.clear(); }, "Bogus", "Install the official website Player first."},
        {"running", [](core::Player& p) { p.Running = true; }, "Bogus", stopFirst},
        {"process check failed", [](core::Player& p) { p.Uncertain = true; }, "Bogus", stopFirst},
        {"unknown preset", [](core::Player&) {}, "Bogus", "Unknown preset."},
        {"unavailable preset", [](core::Player&) {}, "Custom",
         "Custom is unavailable for this Player build. Choose Default or Safe Launch."},
        {"a build without a catalog", [](core::Player& p) { p.Build = "version-0"; }, "Balanced",
         "Performance and Balanced need distinct verified settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each change edits the fixture's own player, so it is saved here and restored before the
        // next case.
        const core::Player installed = player;
        c.change(player);
        EXPECT_EQ(errorOf(c.preset), c.error);
        player = installed;
    }
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(folderNames(player.dir).empty());
    EXPECT_TRUE(folderNames(data.dir).empty());
}

// Whatever the launch step's failure, the Player must not find settings that the managed
// record does not know about.
TEST_F(TransactionTest, FailedLaunchPutsFileAndRecordBack) {
    // If first is set, it is applied successfully beforehand; second is the preset whose launch
    // fails; kept is what file and record must both hold afterwards.
    struct Case {
        std::optional<std::string_view> first;
        std::string_view second;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {std::nullopt, "Performance", std::nullopt},
        {"Performance", "Balanced", performanceBytes},
        {"Performance", "Default", performanceBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        fs::remove_all(player.dir / "ClientSettings");
        fs::remove(managedRecord());
        // The first preset has to launch without an error, or its own undo would leave nothing for
        // the second one to go back to.
        launchError.clear();
        if (c.first) applyOrFail(*c.first);
        launchError = launchFailed;
        EXPECT_EQ(errorOf(c.second), launchFailed);
        expectManaged(c.kept);
    }
}

TEST_F(TransactionTest, FailedLaunchAndFailedUndoAreReportedTogether) {
    applyOrFail("Performance");
    launchError = launchFailed;

    // Another program writes the file while the Player starts: the undo refuses to touch it.
    duringLaunch = [&] { writeBytes(settingsFile(), "{}"); };
    EXPECT_EQ(errorOf("Balanced"), launchFailed + "\n" + changedOutside);
    EXPECT_EQ(contents(settingsFile()), "{}");
    // The undo stops at the foreign file, so the record is not rolled back either and keeps the
    // Balanced bytes written before the launch.
    EXPECT_EQ(contents(managedRecord()), balancedBytes);

    // The file goes back, but the record cannot.
    writeBytes(settingsFile(), balancedBytes);
    // The refusal must begin during the launch. Set earlier, it would fail the record write and
    // the launch would not be reached.
    duringLaunch = [&] { platform.refuseReplacing.insert(managedRecord()); };
    EXPECT_EQ(errorOf("Performance"),
              launchFailed + "\nCannot replace " + core::utf8(managedRecord()) + ": the disk is full.");
    // A record that cannot be restored does not hold back the file: the file returns to Balanced
    // while the record still has Performance.
    EXPECT_EQ(contents(settingsFile()), balancedBytes);
    EXPECT_EQ(contents(managedRecord()), performanceBytes);
}

TEST_F(TransactionTest, FailedRecordWritePutsTheFileBack) {
    platform.refuseReplacing.insert(managedRecord());
    const std::string recordError = "Cannot replace " + core::utf8(managedRecord()) + ": the disk is full.";
    EXPECT_EQ(errorOf("Performance"), recordError);
    // There was no settings file before, so putting it back means removing the new one.
    expectManaged(std::nullopt);

    // Now the removal that undoes the write fails as well. Both messages come back, the first
    // cause on the first line, and the file stays without a record.
    platform.refuseRemoving.insert(settingsFile());
    EXPECT_EQ(errorOf("Performance"),
              recordError + "\nCannot delete " + core::utf8(settingsFile()) + ": access is denied.");
    EXPECT_EQ(contents(settingsFile()), performanceBytes);
    EXPECT_EQ(contents(managedRecord()), std::nullopt);
    EXPECT_EQ(launches, 0);
}

// Default removes the file before the record, so when the record cannot go, the file has to be
// written again. The before copy made on the way stays, and the one launch counted is that of
// Balanced.
TEST_F(TransactionTest, FailedRecordRemovalPutsTheFileBack) {
    applyOrFail("Balanced");
    platform.refuseRemoving.insert(managedRecord());
    EXPECT_EQ(errorOf("Default"), "Cannot delete " + core::utf8(managedRecord()) + ": access is denied.");
    expectManaged(balancedBytes);
    EXPECT_EQ(contents(beforeCopy()), balancedBytes);
    EXPECT_EQ(launches, 1);
}

// The before copy is saved ahead of any change to the settings file, so a failure there leaves the
// old preset complete and skips the launch.
TEST_F(TransactionTest, FailedBeforeCopyChangesNothing) {
    applyOrFail("Balanced");
    platform.refuseReplacing.insert(beforeCopy());
    EXPECT_EQ(errorOf("Performance"), "Cannot replace " + core::utf8(beforeCopy()) + ": the disk is full.");
    expectManaged(balancedBytes);
    EXPECT_EQ(launches, 1);
}

// The hook plays a program that writes between the first look at the file and its replacement. The
// first round expects no file there, the second expects the Balanced bytes; finding anything else
// stops the change, and the record stays as it was.
TEST_F(TransactionTest, FileChangedAfterTheProbeIsLeftAlone) {
    for (const bool managedBefore : {false, true}) {
        SCOPED_TRACE(managedBefore);
        if (managedBefore) applyOrFail("Balanced");
        launches = 0;
        platform.whileCreatingFolders = [&] {
            fs::create_directories(settingsFile().parent_path());
            writeBytes(settingsFile(), "{\"other\": \"program\"}");
        };
        EXPECT_EQ(errorOf("Performance"), changedOutside);
        EXPECT_EQ(contents(settingsFile()), "{\"other\": \"program\"}");
        EXPECT_EQ(contents(managedRecord()), managedBefore ? std::optional(balancedBytes) : std::nullopt);
        EXPECT_EQ(launches, 0);
        // Cleared so that the next round can apply Balanced undisturbed.
        platform.whileCreatingFolders = nullptr;
        fs::remove(settingsFile());
    }
}

}  // namespace
