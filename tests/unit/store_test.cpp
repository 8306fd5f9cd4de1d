/*
 * Exercises state validation, reading, saving, atomic writes and recovery copies through one store
 * over a temporary folder. A save checks the new state, compares it with the file on disk, keeps
 * readable old bytes as the previous copy and then replaces the file by a rename. The backup tests
 * build on that path: a checkpoint writes the working copy, and a restore merges a copy's choices
 * with the current measurements and stores the result as a save would. A forwarding platform that
 * fails at a chosen step shows what is left on disk when a write stops midway.
 */
#include "state/store.hpp"

#include <gtest/gtest.h>

#include "app/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using kelva::testing::defaultStateBytes;
using kelva::testing::folderNames;
using kelva::testing::readBytes;
using kelva::testing::TempFolder;
using kelva::testing::writeBytes;

// Sets the list and the active name in one call and does not validate them, as many cases need a
// state that validation refuses.
State stateWithProfiles(std::vector<Profile> profiles, std::string active) {
    State state = defaultState();
    state.Profiles = std::move(profiles);
    state.Active = std::move(active);
    return state;
}

// Builds names of an exact byte length. The loop counts down its own copy of the argument, and a
// count of zero or less gives an empty string.
std::string repeat(std::string_view text, int times) {
    std::string out;
    while (times-- > 0) out += text;
    return out;
}

// An empty result means success. That lets one table hold both accepted and refused states and
// compare them the same way.
std::string message(const Result<void>& result) { return result ? "" : result.error().message; }

TEST(Validate, ReportsTheFirstBrokenRule) {
    // Exactly at the limit of 120 bytes; the cases add one more character to step over it.
    const std::string longName(120, 'x');
    const Profile personal{"Personal", "Default", {}};
    const struct {
        const char* what;
        State state;
        // The limit counts bytes: 60 two-byte characters pass at 120, and one more "a" makes 121
        // and fails. Uniqueness is exact, so "Personal", "Personal " and "personal" can stand side
        // by side, and for the same reason the active name "personal" does not find "Personal".
        // Preset names are matched by case as well, so "default" is unknown. When several rules
        // are broken, the earlier profile decides, and within a profile the name decides.
        std::string expected;
    } cases[] = {
        {"default", defaultState(), ""},
        {"120-byte name", stateWithProfiles({{longName, "Default", {}}}, longName), ""},
        {"121-byte name", stateWithProfiles({{longName + "x", "Default", {}}}, longName + "x"),
         "Choose a unique, non-empty profile name."},
        {"120 bytes of two-byte characters", stateWithProfiles({{repeat("é", 60), "Default", {}}}, repeat("é", 60)),
         ""},
        {"121 bytes counts bytes, not characters",
         stateWithProfiles({{repeat("é", 60) + "a", "Default", {}}}, repeat("é", 60) + "a"),
         "Choose a unique, non-empty profile name."},
        {"blank name", stateWithProfiles({{" \u00A0\t", "Default", {}}}, " \u00A0\t"),
         "Choose a unique, non-empty profile name."},
        {"repeated name", stateWithProfiles({personal, personal}, "Personal"),
         "Choose a unique, non-empty profile name."},
        {"trailing space makes a distinct name", stateWithProfiles({personal, {"Personal ", "Custom", {}}}, "Personal"),
         ""},
        {"letter case makes a distinct name", stateWithProfiles({personal, {"personal", "Custom", {}}}, "Personal"),
         ""},
        {"unknown preset", stateWithProfiles({{"Personal", "default", {}}}, "Personal"), "Unknown preset."},
        {"name rule before preset rule of the same profile", stateWithProfiles({{"", "Nope", {}}}, ""),
         "Choose a unique, non-empty profile name."},
        {"first profile in order decides", stateWithProfiles({{"A", "Nope", {}}, {"", "Default", {}}}, "A"),
         "Unknown preset."},
        {"missing active", stateWithProfiles({personal}, "personal"), "Missing active profile."},
        {"no profiles at all", stateWithProfiles({}, ""), "Missing active profile."},
    };
    for (const auto& c : cases) EXPECT_EQ(message(validate(c.state)), c.expected) << c.what;
}

TEST(Validate, FavoritesNeedANameAProfileAndAUniquePlaceID) {
    // The same text answers every broken favorite rule, so only the row itself tells which rule is
    // meant; keep one fault to a row.
    const std::string gameError = "Check the game name, profile and unique numeric Place ID.";
    const struct {
        std::vector<Game> games;
        // The accepted IDs run from a single digit to 19 digits; the 20-digit one is too long.
        // Spaces around the number and a leading zero are refused and not cleaned up. The last row
        // has two valid favorites whose only fault is sharing ID "123".
        std::string expected;
    } cases[] = {
        {{{"Tower", "1", "Personal"}}, ""},
        {{{"Tower", "9", "Personal"}}, ""},
        {{{"Tower", "1234567890123456789", "Personal"}}, ""},
        {{{"Tower", "0123", "Personal"}}, gameError},
        {{{"Tower", "12345678901234567890", "Personal"}}, gameError},
        {{{"Tower", " 123", "Personal"}}, gameError},
        {{{"Tower", "123 ", "Personal"}}, gameError},
        {{{"Tower", "123", "Nobody"}}, gameError},
        {{{"  ", "123", "Personal"}}, gameError},
        {{{"Tower", "123", "Personal"}, {"Other", "123", "Personal"}}, gameError},
    };
    for (const auto& c : cases) {
        // A new default for each row keeps games from one case out of the next. It already
        // contains "Personal", so only the row that names "Nobody" fails on the profile.
        State state = defaultState();
        state.Games = c.games;
        EXPECT_EQ(message(validate(state)), c.expected) << c.games.front().ID;
    }
}

TEST(Validate, IgnoresWhatItDoesNotOwn) {
    State state = defaultState();
    // None of these four fields is checked by validation. If one were, a state with unusual
    // measurements or flags could no longer be saved.
    state.SettingsBuild = "anything at all";
    state.Profiles->front().Custom = FlagMap{{"", ""}};
    state.History = std::nullopt;
    state.Pending = kelva::Run{};
    EXPECT_EQ(message(validate(state)), "");
}

class StoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Uses the path of the folder above, so the two declarations must keep their order. The backup
    // fixture further down inherits both.
    store data{&systemPlatform(), folder.path()};

    // Goes around the store, so a test can plant bytes that a save would refuse or would write
    // differently.
    void writeState(std::string_view bytes) { writeBytes(data.path("state"), bytes); }
};

TEST_F(StoreTest, ReadWithoutAStateFileGivesTheDefaultAndCreatesNothing) {
    // With no file the default is returned as a success, and the empty folder afterwards proves
    // that reading has no side effect.
    auto state = data.read("state");
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(*state, defaultState());
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST_F(StoreTest, ReadOfAnotherMissingNameReportsTheFileSystemError) {
    auto state = data.read("working");
    ASSERT_FALSE(state);
    // The notFound mark separates "no such copy yet" from "copy damaged"; the restore tests below
    // rely on it too.
    EXPECT_TRUE(state.error().notFound);
    EXPECT_NE(state.error().message.find("working.json"), std::string::npos) << state.error().message;
}

TEST_F(StoreTest, UnreadableFilesNameThemselves) {
    // The five inputs fail for different reasons, from no content at all to a wrong type and a
    // wrong outer value. A byte-order mark is not skipped, so it makes even a valid object
    // unreadable.
    for (std::string_view bytes : {"", "{", "{\"Active\": 5}", "\xEF\xBB\xBF{}", "[]"}) {
        writeState(bytes);
        auto state = data.read("state");
        ASSERT_FALSE(state) << bytes;
        EXPECT_EQ(state.error().message, "Unreadable state. Restore a backup in Diagnostics.");
    }
    // A second name shows that the message is built from the name asked for and is not fixed to
    // "state".
    writeBytes(data.path("previous"), "nonsense");
    EXPECT_EQ(data.read("previous").error().message, "Unreadable previous. Restore a backup in Diagnostics.");
}

TEST_F(StoreTest, ReadValidatesWhatItDecodes) {
    writeState(R"({"Active":"Nobody","Profiles":[{"Name":"Personal","Preset":"Default"}]})");
    // Decoding succeeds here, so the message is that of the broken rule. Reading therefore never
    // hands out a state that validation would refuse.
    EXPECT_EQ(data.read("state").error().message, "Missing active profile.");
}

TEST_F(StoreTest, FirstSaveOfTheDefaultWritesExactBytesAndNoPreviousCopy) {
    ASSERT_TRUE(data.save(defaultState()));
    // The exact bytes are pinned, so a change in member order, indentation or defaults shows up
    // here first.
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, UnchangedSaveWritesNothing) {
    ASSERT_TRUE(data.save(defaultState()));
    const auto before = std::filesystem::last_write_time(data.path("state"));
    // A rewrite right after the first save could carry an equal time on a coarse clock. Backdating
    // by an hour makes any later write stand out.
    std::filesystem::last_write_time(data.path("state"), before - std::chrono::hours(1));
    ASSERT_TRUE(data.save(defaultState()));
    EXPECT_EQ(std::filesystem::last_write_time(data.path("state")), before - std::chrono::hours(1));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, ChangingSaveKeepsTheReplacedBytesAsThePreviousCopy) {
    State first = defaultState();
    first.Active = "Personal";
    ASSERT_TRUE(data.save(first));
    const std::string firstBytes = readBytes(data.path("state"));
    State second = first;
    second.Profiles->push_back({"Second", "Custom", std::nullopt});
    ASSERT_TRUE(data.save(second));
    State third = second;
    third.Active = "Second";
    // After this save the previous copy must be the second state. It trails the state file by one
    // changing save, so the first state is gone by now.
    ASSERT_TRUE(data.save(third));
    EXPECT_EQ(readBytes(data.path("previous")), *json::encode(second, json::Layout::indented));
    EXPECT_NE(readBytes(data.path("previous")), firstBytes);
    EXPECT_EQ(*data.read("state"), third);
}

TEST_F(StoreTest, PreviousCopyKeepsTheFileAsFoundNotAReencoding) {
    // Lower-case names and no optional members: valid, but not how it would be written.
    const std::string handWritten = R"({"active":"Personal","profiles":[{"name":"Personal","preset":"Default"}]})";
    // Planted directly because these bytes are readable but not what the encoder would produce.
    // Had the save encoded the decoded state again for its copy, the final comparison would fail.
    writeState(handWritten);
    ASSERT_TRUE(data.save(defaultState()));
    EXPECT_EQ(readBytes(data.path("previous")), handWritten);
}

TEST_F(StoreTest, BadStateFileIsReplacedButNeverBecomesThePreviousCopy) {
    // The first text cannot be decoded, and the second decodes but has no profile for its active
    // name. Neither may become the previous copy, or an undo would lead to a file that cannot be
    // read.
    for (std::string_view bad : {"{ truncated", R"({"Active":"Nobody","Profiles":[]})"}) {
        // The marker is set again in each round and must be unchanged after the save, while the
        // state file is replaced by a valid one.
        writeBytes(data.path("previous"), "last good");
        writeState(bad);
        ASSERT_TRUE(data.save(defaultState())) << bad;
        EXPECT_EQ(readBytes(data.path("previous")), "last good");
        EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    }
}

TEST_F(StoreTest, InvalidStateIsRefusedAndNothingIsWritten) {
    State state = defaultState();
    state.Active = "Nobody";
    // Validation stops the save before the first write, so neither a state file nor a temporary
    // one is created.
    EXPECT_EQ(message(data.save(state)), "Missing active profile.");
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

// Fails the chosen step of a write, to show what each failure leaves behind.
class FailingPlatform : public kelva::testing::ForwardingPlatform {
public:
    // Holds the single step that fails. It can be changed at any time, so setup writes may pass
    // before a failure is chosen.
    enum class Step { none, create, write, flush, close, rename } failing = Step::none;
    // Applies to the rename alone: createTemporaryFile sees just a folder and a prefix, and the
    // steps after it just an open file, so none of them is given the target.
    Path failOnlyFor;  // when set, only writes to this target fail

    Result<OpenFile> createTemporaryFile(const Path& folder, std::string_view prefix) override {
        // Returning before the forwarding call means that no file was created, the one failure
        // with nothing to remove.
        if (failing == Step::create) return fail("create failed.");
        return ForwardingPlatform::createTemporaryFile(folder, prefix);
    }
    Result<void> writeAll(OpenFile& file, std::string_view bytes) override {
        if (failing == Step::write) return fail("write failed.");
        return ForwardingPlatform::writeAll(file, bytes);
    }
    Result<void> flushToDisk(OpenFile& file) override {
        // The bytes have been handed over but not forced to disk, so the temporary file must not
        // be renamed onto the target.
        if (failing == Step::flush) return fail("flush failed.");
        return ForwardingPlatform::flushToDisk(file);
    }
    Result<void> close(OpenFile& file) override {
        // Closes for real first and then reports the chosen failure, so no handle stays open and
        // the temporary file can still be deleted. If both fail, the chosen message wins.
        auto closed = ForwardingPlatform::close(file);
        if (failing == Step::close) return fail("close failed.");
        return closed;
    }
    Result<void> replaceFile(const Path& from, const Path& to) override {
        // Without a target set, every rename fails. With one set, a save can complete its first
        // rename and fail on its second, or the other way round.
        if (failing == Step::rename && (failOnlyFor.empty() || to == failOnlyFor)) return fail("rename failed.");
        return ForwardingPlatform::replaceFile(from, to);
    }
};

TEST(AtomicWrite, EachFailedStepLeavesTheTargetAndNoTemporaryFile) {
    using Step = FailingPlatform::Step;
    const struct {
        Step step;
        std::string expected;
    } cases[] = {
        {Step::create, "create failed."}, {Step::write, "write failed."},   {Step::flush, "flush failed."},
        {Step::close, "close failed."},   {Step::rename, "rename failed."},
    };
    for (const auto& c : cases) {
        // A new folder per step keeps the listing exact: a temporary file left by one case would
        // otherwise be blamed on the next.
        TempFolder folder;
        const Path target = folder.path() / "state.json";
        writeBytes(target, "old");
        FailingPlatform platform;
        platform.failing = c.step;
        EXPECT_EQ(message(atomicWrite(platform, target, "new")), c.expected);
        // Every failure comes before the target is replaced, so "old" must survive each of them,
        // and state.json must be the only file left.
        EXPECT_EQ(readBytes(target), "old");
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
    }
}

TEST(AtomicWrite, ReplacesTheTargetWhole) {
    TempFolder folder;
    const Path target = folder.path() / "file.json";
    ASSERT_TRUE(atomicWrite(systemPlatform(), target, "first"));
    // One mebibyte over an existing five-byte file: the rename must accept a target that exists,
    // and the large content must arrive whole.
    ASSERT_TRUE(atomicWrite(systemPlatform(), target, std::string(1 << 20, 'x')));
    EXPECT_EQ(readBytes(target), std::string(1 << 20, 'x'));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"file.json"});
}

TEST(AtomicWrite, IntoAMissingFolderCreatesNothing) {
    TempFolder folder;
    auto written = atomicWrite(systemPlatform(), folder.path() / "missing" / "file.json", "x");
    // The missing parent is not created, so a wrong folder shows up as an error instead of a new
    // directory tree.
    ASSERT_FALSE(written);
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST(Save, FailedPreviousCopyLeavesBothFilesAsTheyWere) {
    TempFolder folder;
    FailingPlatform platform;
    store data{&platform, folder.path()};
    ASSERT_TRUE(data.save(defaultState()));
    writeBytes(data.path("previous"), "older");
    // Set after the setup save, whose own rename would otherwise fail.
    platform.failing = FailingPlatform::Step::rename;
    platform.failOnlyFor = data.path("previous");
    State changed = defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    // The copy is made before the state is replaced, and its failure ends the save. In the reverse
    // order, the old state would already be gone when the copy failed.
    EXPECT_EQ(message(data.save(changed)), "rename failed.");
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("previous")), "older");
}

TEST(Save, FailedStateWriteAfterThePreviousCopyLeavesTheOldState) {
    TempFolder folder;
    FailingPlatform platform;
    store data{&platform, folder.path()};
    ASSERT_TRUE(data.save(defaultState()));
    platform.failing = FailingPlatform::Step::rename;
    // Lets the copy go through and stops the save at its last step. Both files then hold the old
    // bytes, so the user still has the state from before the save.
    platform.failOnlyFor = data.path("state");
    State changed = defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    EXPECT_EQ(message(data.save(changed)), "rename failed.");
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("previous")), defaultStateBytes);
}

// Inherits the folder, store and writeState, and adds builders for states and runs that can be
// told apart by one name.
class BackupTest : public StoreTest {
protected:
    // Active keeps its default value, so the state stays valid whatever name is added, as long as
    // the name itself is allowed and not yet taken.
    State withProfile(std::string name) {
        State state = defaultState();
        state.Profiles->push_back({std::move(name), "Default", {}});
        return state;
    }
    // Sets only the two fields given here. Equal arguments give equal runs, so a test can compare
    // histories by value.
    static kelva::Run run(std::string game) {
        kelva::Run r;
        r.Game = std::move(game);
        r.Preset = "Default";
        return r;
    }
};

TEST_F(BackupTest, CheckpointWithoutAStateFileStoresTheDefaultCompactly) {
    auto marked = data.backup("checkpoint");
    ASSERT_TRUE(marked) << marked.error().message;
    EXPECT_EQ(*marked, defaultState());
    // The checkpoint uses the compact layout, unlike a save; comparing bytes rather than decoded
    // states pins that choice.
    EXPECT_EQ(readBytes(data.path("working")), *json::encode(defaultState(), json::Layout::compact));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"working.json"});
}

TEST_F(BackupTest, CheckpointOfAnUnreadableStateWritesNothing) {
    // Reading fails before the working copy is touched, so no working.json may appear.
    writeState("{");
    EXPECT_EQ(data.backup("checkpoint").error().message, "Unreadable state. Restore a backup in Diagnostics.");
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(BackupTest, RestoreBeforeAnyCheckpointReportsTheMissingFile) {
    ASSERT_TRUE(data.save(defaultState()));
    auto restored = data.backup("working");
    ASSERT_FALSE(restored);
    // The state exists and is readable here; it is the copy that is missing, and this must not be
    // covered up by the default.
    EXPECT_TRUE(restored.error().notFound);
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
}

TEST_F(BackupTest, RestoreBringsBackChoicesAndKeepsCurrentMeasurements) {
    State marked = withProfile("Marked");
    marked.SettingsBuild = "version-1";
    marked.History = std::vector<Comparison>{{run("1"), run("1"), false}};
    ASSERT_TRUE(data.save(marked));
    ASSERT_TRUE(data.backup("checkpoint"));

    State current = withProfile("Current");
    current.History = std::vector<Comparison>{{run("2"), run("2"), true}};
    current.Pending = run("3");
    // This save moves the marked state to the previous copy, so from here on the working copy and
    // the previous copy hold it in different layouts.
    ASSERT_TRUE(data.save(current));
    ASSERT_TRUE(data.save(current));  // the same again must not disturb the previous copy

    auto restored = data.backup("working");
    ASSERT_TRUE(restored) << restored.error().message;
    // Build and profiles come from the marked copy, whereas history "2" and pending "3" come from
    // the current state. Measurements made since the checkpoint are not lost by going back.
    EXPECT_EQ(restored->SettingsBuild, "version-1");
    EXPECT_EQ(restored->Profiles, marked.Profiles);
    EXPECT_EQ(restored->History, current.History);
    EXPECT_EQ(restored->Pending, current.Pending);
    EXPECT_EQ(*data.read("state"), *restored);
    EXPECT_EQ(*data.read("previous"), current);
}

TEST_F(BackupTest, TwoUndosInARowGoBackAndForth) {
    ASSERT_TRUE(data.save(withProfile("A")));
    ASSERT_TRUE(data.save(withProfile("B")));
    // The undo exchanges the state and its previous copy: (B, A) becomes (A, B), and the second
    // call turns it into (B, A) again.
    ASSERT_EQ(data.backup("previous")->Profiles, withProfile("A").Profiles);
    ASSERT_EQ(data.backup("previous")->Profiles, withProfile("B").Profiles);
    EXPECT_EQ(data.read("state")->Profiles, withProfile("B").Profiles);
}

TEST_F(BackupTest, RestoreEqualToTheStateWritesNothing) {
    ASSERT_TRUE(data.save(withProfile("A")));
    ASSERT_TRUE(data.backup("checkpoint"));
    writeBytes(data.path("previous"), "untouched");
    // Merging gives the same state as the one on disk, so the restore must skip the write as an
    // unchanged save does, and the marker stays.
    ASSERT_TRUE(data.backup("working"));
    EXPECT_EQ(readBytes(data.path("previous")), "untouched");
}

TEST_F(BackupTest, RestoreOverAnUnreadableStateKeepsTheCopysOwnHistory) {
    State marked = withProfile("Marked");
    marked.Pending = run("7");
    ASSERT_TRUE(data.save(marked));
    ASSERT_TRUE(data.backup("checkpoint"));
    writeBytes(data.path("previous"), "last good");
    // With no readable state there is no current Pending to prefer, so the copy is restored whole,
    // including run "7". The broken bytes must not displace the previous copy.
    writeState("garbage");
    auto restored = data.backup("working");
    ASSERT_TRUE(restored) << restored.error().message;
    EXPECT_EQ(restored->Pending, marked.Pending);
    EXPECT_EQ(*data.read("state"), marked);
    EXPECT_EQ(readBytes(data.path("previous")), "last good");
}

TEST_F(BackupTest, RestoreWithoutAStateFileTakesTheDefaultsMeasurements) {
    State marked = withProfile("Marked");
    marked.Pending = run("7");
    // Planting the copy by hand avoids a save, which would create the very state file that has to
    // be absent.
    writeBytes(data.path("working"), *json::encode(marked, json::Layout::compact));
    auto restored = data.backup("working");
    ASSERT_TRUE(restored);
    // An absent state stands for the default and its measurements are used: run "7" gives way to
    // no pending run. This is the opposite of the unreadable case above.
    EXPECT_EQ(restored->Pending, std::nullopt);
    EXPECT_EQ(restored->History, std::vector<Comparison>{});
}

TEST_F(BackupTest, BadCopiesAreReportedByName) {
    // An array decodes to no state, so the copy is named. The second copy decodes, but its preset
    // "Fast" is unknown and that rule's message is passed on. The capital in "Working" makes it no
    // backup name at all.
    writeBytes(data.path("working"), "[1]");
    EXPECT_EQ(data.backup("working").error().message, "Unreadable working. Restore a backup in Diagnostics.");
    writeBytes(data.path("previous"), R"({"Active":"x","Profiles":[{"Name":"x","Preset":"Fast"}]})");
    EXPECT_EQ(data.backup("previous").error().message, "Unknown preset.");
    EXPECT_EQ(data.backup("Working").error().message, "Unknown backup.");
    EXPECT_FALSE(std::filesystem::exists(data.path("state")));
}

}  // namespace
