// The recovery copies: marking the working copy and restoring it or the previous save,
// which bring back the choices and keep the current measurements.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "state/store.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;

class BackupTest : public ::testing::Test {
protected:
    // The folder is declared before the store because members are built in declaration order and
    // the store's initializer calls folder.path(). GoogleTest builds a new fixture for each test,
    // so no files carry over between tests.
    TempFolder folder;
    state::Store data{&platform::systemPlatform(), folder.path()};

    void writeState(std::string_view bytes) { writeBytes(data.path("state"), bytes); }
    // Adds one profile to the default state and leaves Active alone, so the result stays valid
    // without selecting the new name. Two states built this way differ only in that profile's
    // name, which tells the tests which copy a result came from.
    core::State withProfile(std::string name) {
        core::State state = state::defaultState();
        state.Profiles->push_back({std::move(name), "Default", {}});
        return state;
    }
    // Game serves as the tag that tells one measurement from another; fields not set here keep
    // their default values, so runs with equal tags compare equal.
    static kelva::core::Run run(std::string game) {
        kelva::core::Run r;
        r.Game = std::move(game);
        r.Preset = "Default";
        return r;
    }
};

TEST_F(BackupTest, CheckpointWithoutAStateFileStoresTheDefaultCompactly) {
    // A missing state file reads as the default, so the checkpoint succeeds. It must not create
    // state.json on the way, which the folder listing below confirms.
    auto marked = data.backup("checkpoint");
    ASSERT_TRUE(marked) << marked.error().message;
    EXPECT_EQ(*marked, state::defaultState());
    // The working copy is encoded compactly, whereas a save writes the indented layout, so the two
    // files differ in bytes even for equal states.
    EXPECT_EQ(readBytes(data.path("working")), *core::json::encode(state::defaultState(), core::json::Layout::compact));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"working.json"});
}

TEST_F(BackupTest, CheckpointOfAnUnreadableStateWritesNothing) {
    writeState("{");
    // The checkpoint reads the state before it writes, so a broken state cannot replace a working
    // copy.
    EXPECT_EQ(data.backup("checkpoint").error().message, "Unreadable state. Restore a backup in Diagnostics.");
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(BackupTest, RestoreBeforeAnyCheckpointReportsTheMissingFile) {
    ASSERT_TRUE(data.save(state::defaultState()));
    // Only a missing "state" falls back to the default. A missing copy is an error, and the state
    // file must come through the failed restore unchanged.
    auto restored = data.backup("working");
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().notFound);
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
}

TEST_F(BackupTest, RestoreBringsBackChoicesAndKeepsCurrentMeasurements) {
    // The marked and current states differ in their choices (Profiles, SettingsBuild) and in their
    // measurements (History, Pending), so each restored field shows which of the two it was taken
    // from.
    core::State marked = withProfile("Marked");
    marked.SettingsBuild = "version-1";
    marked.History = std::vector<core::Comparison>{{run("1"), run("1"), false}};
    ASSERT_TRUE(data.save(marked));
    ASSERT_TRUE(data.backup("checkpoint"));

    core::State current = withProfile("Current");
    current.History = std::vector<core::Comparison>{{run("2"), run("2"), true}};
    current.Pending = run("3");
    ASSERT_TRUE(data.save(current));
    ASSERT_TRUE(data.save(current));  // the same again must not disturb the previous copy

    auto restored = data.backup("working");
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->SettingsBuild, "version-1");
    EXPECT_EQ(restored->Profiles, marked.Profiles);
    EXPECT_EQ(restored->History, current.History);
    EXPECT_EQ(restored->Pending, current.Pending);
    EXPECT_EQ(*data.read("state"), *restored);
    // A restore displaces the state as a save does: what was current becomes the previous copy, so
    // the restore can itself be undone.
    EXPECT_EQ(*data.read("previous"), current);
}

TEST_F(BackupTest, TwoUndosInARowGoBackAndForth) {
    ASSERT_TRUE(data.save(withProfile("A")));
    ASSERT_TRUE(data.save(withProfile("B")));
    // After the saves the state is B and the previous copy is A. The first undo swaps them to A
    // and B, the second swaps them back, so a third would give A again.
    ASSERT_EQ(data.backup("previous")->Profiles, withProfile("A").Profiles);
    ASSERT_EQ(data.backup("previous")->Profiles, withProfile("B").Profiles);
    EXPECT_EQ(data.read("state")->Profiles, withProfile("B").Profiles);
}

TEST_F(BackupTest, RestoreEqualToTheStateWritesNothing) {
    ASSERT_TRUE(data.save(withProfile("A")));
    ASSERT_TRUE(data.backup("checkpoint"));
    // The marker is not JSON, so any copy made by the restore would visibly replace it. The
    // working copy equals the state here and the restore has nothing to change.
    writeBytes(data.path("previous"), "untouched");
    ASSERT_TRUE(data.backup("working"));
    EXPECT_EQ(readBytes(data.path("previous")), "untouched");
}

TEST_F(BackupTest, RestoreOverAnUnreadableStateKeepsTheCopysOwnHistory) {
    core::State marked = withProfile("Marked");
    marked.Pending = run("7");
    ASSERT_TRUE(data.save(marked));
    ASSERT_TRUE(data.backup("checkpoint"));
    writeBytes(data.path("previous"), "last good");
    writeState("garbage");
    // The broken state has no measurements to carry over, so the copy's own Pending, game "7",
    // survives. With a readable state, the current value would have won.
    auto restored = data.backup("working");
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->Pending, marked.Pending);
    EXPECT_EQ(*data.read("state"), marked);
    EXPECT_EQ(readBytes(data.path("previous")), "last good");
}

TEST_F(BackupTest, RestoreWithoutAStateFileTakesTheDefaultsMeasurements) {
    core::State marked = withProfile("Marked");
    marked.Pending = run("7");
    // The copy is written directly because data.save would create the state file, whose absence is
    // the case under test.
    writeBytes(data.path("working"), *core::json::encode(marked, core::json::Layout::compact));
    auto restored = data.backup("working");
    ASSERT_TRUE(restored);
    // A missing state counts as the default, not as a broken one, so its empty Pending and its
    // present but empty History override the copy's: run "7" is dropped.
    EXPECT_EQ(restored->Pending, std::nullopt);
    EXPECT_EQ(restored->History, std::vector<core::Comparison>{});
}

// A broken state file, then each way out of it: it is kept, byte for byte, as
// unreadable.json, and the state that replaces it can be read again.
TEST_F(BackupTest, EveryWayOutOfABrokenStateKeepsTheBrokenFile) {
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + defaultStateBytes},
        {"truncated", defaultStateBytes.substr(0, 40)},
        {"invalid", R"({"Active":"Nobody","Profiles":[{"Name":"Personal","Preset":"Default"}]})"},
    };
    const core::State marked = withProfile("Marked");
    const core::State earlier = withProfile("Earlier");
    const struct {
        const char* action;
        core::State expected;
    } ways[] = {{"working", marked}, {"previous", earlier}, {"fresh", state::defaultState()}};
    for (const auto& bad : broken) {
        for (const auto& way : ways) {
            // All three inputs are rewritten for each of the nine combinations, since the
            // preceding restore has already replaced the state file.
            writeBytes(data.path("working"), *core::json::encode(marked, core::json::Layout::compact));
            writeBytes(data.path("previous"), *core::json::encode(earlier, core::json::Layout::indented));
            writeState(bad.bytes);
            auto restored = data.backup(way.action);
            ASSERT_TRUE(restored) << bad.what << ", " << way.action << ": " << restored.error().message;
            EXPECT_EQ(*restored, way.expected) << bad.what << ", " << way.action;
            EXPECT_EQ(*data.read("state"), way.expected) << bad.what << ", " << way.action;
            EXPECT_EQ(readBytes(data.path("unreadable")), bad.bytes) << bad.what << ", " << way.action;
            // The last good copy is never displaced by a file that could not be read.
            EXPECT_EQ(*data.read("previous"), earlier) << bad.what << ", " << way.action;
        }
    }
}

TEST_F(BackupTest, StartFreshNeedsNoCopy) {
    // Neither a working nor a previous copy exists, so starting fresh must work from the built-in
    // default alone. The final listing also shows that it creates neither.
    writeState("{");
    auto fresh = data.backup("fresh");
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(*fresh, state::defaultState());
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("unreadable")), "{");
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"state.json", "unreadable.json"}));
}

TEST_F(BackupTest, StartFreshOverAReadableStateKeepsItAsThePreviousCopy) {
    ASSERT_TRUE(data.save(withProfile("Mine")));
    // Over a readable state, starting fresh takes the ordinary path: the old state becomes the
    // previous copy and can be brought back by an undo.
    ASSERT_TRUE(data.backup("fresh"));
    EXPECT_EQ(*data.read("state"), state::defaultState());
    EXPECT_EQ(*data.read("previous"), withProfile("Mine"));
    EXPECT_FALSE(std::filesystem::exists(data.path("unreadable")));
}

TEST_F(BackupTest, BadCopiesAreReportedByName) {
    // Three different failures follow: a copy that cannot be decoded is named in the message, one
    // that decodes but breaks a rule gives that rule's message, and a name is matched by exact
    // case, so "Working" is unknown.
    writeBytes(data.path("working"), "[1]");
    EXPECT_EQ(data.backup("working").error().message, "Unreadable working. Restore a backup in Diagnostics.");
    writeBytes(data.path("previous"), R"({"Active":"x","Profiles":[{"Name":"x","Preset":"Fast"}]})");
    EXPECT_EQ(data.backup("previous").error().message, "Unknown preset.");
    EXPECT_EQ(data.backup("Working").error().message, "Unknown backup.");
    EXPECT_FALSE(std::filesystem::exists(data.path("state")));
}

}  // namespace
