/*
 * Exercises the rules of a valid state, then reading, saving and atomic writing, against real
 * files in a temporary folder. A save refuses an invalid state, reads the current file once, keeps
 * its bytes as the previous copy or, if they cannot be used, as the unreadable one, and only then
 * replaces the state file. Two platform doubles pin that order by forwarding to the underlying
 * platform except at a chosen step or on a repeated read. The save tests hand a double to the
 * store by pointer and switch failures on only after their setup is written.
 */
#include "state/store.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;

// Replaces the profiles and the active name together without checking them, so a case can make the
// two agree or deliberately disagree.
core::State stateWithProfiles(std::vector<core::Profile> profiles, std::string active) {
    core::State state = state::defaultState();
    state.Profiles = std::move(profiles);
    state.Active = std::move(active);
    return state;
}

// The count is a by-value copy that is used up by the loop; zero or a negative count gives an
// empty string. With a two-byte character, 60 repeats make 120 bytes, exactly the name limit.
std::string repeat(std::string_view text, int times) {
    std::string out;
    while (times-- > 0) out += text;
    return out;
}

// Turns success into an empty string, so accepted and refused cases can share one expected column
// and a failed comparison prints the actual error text.
std::string message(const core::Result<void>& result) { return result ? "" : result.error().message; }

TEST(Validate, ReportsTheFirstBrokenRule) {
    const std::string longName(120, 'x');
    // A valid profile for the cases whose fault lies elsewhere, such as a repeat or a wrong active
    // name.
    const core::Profile personal{"Personal", "Default", {}};
    const struct {
        const char* what;
        core::State state;
        // The expected text shows which rule was met first. Profiles are checked in order, and
        // within one the name comes before the preset: with "A"/"Nope" followed by a nameless
        // profile, the answer is the preset error of "A". Names are compared exactly, without
        // trimming or case folding, yet a name made only of spaces, no-break spaces and tabs
        // counts as blank. With an empty list there is no profile rule to break, so the active
        // name is what fails.
        std::string expected;
    } cases[] = {
        {"default", state::defaultState(), ""},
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
    // The case label is printed on failure, since several cases expect the same message and could
    // not be told apart by it.
    for (const auto& c : cases) EXPECT_EQ(message(state::validate(c.state)), c.expected) << c.what;
}

TEST(Validate, FavoritesNeedANameAProfileAndAUniquePlaceID) {
    // One message covers every favorite rule, so each refused row breaks just one of them;
    // otherwise the test could not show which rule caught it.
    const std::string gameError = "Check the game name, profile and unique numeric Place ID.";
    const struct {
        std::vector<core::Game> games;
        // An ID of 19 digits passes and one of 20 is refused. A leading zero or a surrounding
        // space is refused too, rather than trimmed, which leaves one spelling for each ID and
        // lets the duplicate check compare text.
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
        // Each row starts from the default state, which holds the profile "Personal" that the
        // accepted rows refer to.
        core::State state = state::defaultState();
        state.Games = c.games;
        // The first ID labels a failure, so each row needs at least one game for front() to be
        // valid.
        EXPECT_EQ(message(state::validate(state)), c.expected) << c.games.front().ID;
    }
}

TEST(Validate, IgnoresWhatItDoesNotOwn) {
    core::State state = state::defaultState();
    // Validation covers profiles, the active name and favorites. The build text, custom flags,
    // history and pending run are passed through unchecked, so odd values in them must not stop a
    // save.
    state.SettingsBuild = "anything at all";
    state.Profiles->front().Custom = core::FlagMap{{"", ""}};
    state.History = std::nullopt;
    state.Pending = kelva::core::Run{};
    EXPECT_EQ(message(state::validate(state)), "");
}

class StoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Depends on the folder declared above it being built first. These tests run on the system
    // platform; those that need a failing one build their own store.
    state::Store data{&platform::systemPlatform(), folder.path()};

    void writeState(std::string_view bytes) { writeBytes(data.path("state"), bytes); }
};

TEST_F(StoreTest, ReadWithoutAStateFileGivesTheDefaultAndCreatesNothing) {
    // A missing state is the normal first start and not an error. Reading must leave the folder
    // empty, since only a save may create the file.
    auto state = data.read("state");
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(*state, state::defaultState());
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST_F(StoreTest, ReadOfAnotherMissingNameReportsTheFileSystemError) {
    // The default stands in for "state" alone. Any other missing name must surface as notFound, so
    // a caller can tell an absent copy from a damaged one.
    auto state = data.read("working");
    ASSERT_FALSE(state);
    EXPECT_TRUE(state.error().notFound);
    EXPECT_NE(state.error().message.find("working.json"), std::string::npos) << state.error().message;
}

TEST_F(StoreTest, UnreadableFilesNameThemselves) {
    // Empty, cut off, a number where a name belongs, a byte-order mark before valid JSON, and an
    // array instead of an object: all end in the same message, which hides the decoder's own
    // wording.
    for (std::string_view bytes : {"", "{", "{\"Active\": 5}", "\xEF\xBB\xBF{}", "[]"}) {
        writeState(bytes);
        auto state = data.read("state");
        ASSERT_FALSE(state) << bytes;
        EXPECT_EQ(state.error().message, "Unreadable state. Restore a backup in Diagnostics.");
    }
    // The name in the message follows the argument of read, so a damaged previous copy is not
    // reported as a damaged state.
    writeBytes(data.path("previous"), "nonsense");
    EXPECT_EQ(data.read("previous").error().message, "Unreadable previous. Restore a backup in Diagnostics.");
}

TEST_F(StoreTest, ReadValidatesWhatItDecodes) {
    // This text is well-formed and decodes, but its active profile does not exist. The validation
    // message comes through instead of the "Unreadable" one.
    writeState(R"({"Active":"Nobody","Profiles":[{"Name":"Personal","Preset":"Default"}]})");
    EXPECT_EQ(data.read("state").error().message, "Missing active profile.");
}

TEST_F(StoreTest, FirstSaveOfTheDefaultWritesExactBytesAndNoPreviousCopy) {
    // There is no file to set aside on the first save, so no previous.json may appear.
    ASSERT_TRUE(data.save(state::defaultState()));
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, UnchangedSaveWritesNothing) {
    ASSERT_TRUE(data.save(state::defaultState()));
    const auto before = std::filesystem::last_write_time(data.path("state"));
    // Moves the file's time back an hour, since a rewrite within the clock's resolution might
    // otherwise leave the same time. Any write would bring it back to about now and fail the
    // comparison below.
    std::filesystem::last_write_time(data.path("state"), before - std::chrono::hours(1));
    ASSERT_TRUE(data.save(state::defaultState()));
    EXPECT_EQ(std::filesystem::last_write_time(data.path("state")), before - std::chrono::hours(1));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(StoreTest, ChangingSaveKeepsTheReplacedBytesAsThePreviousCopy) {
    // Three different states are needed to show that the previous copy moves along: after the
    // third save it holds the second state, not the first. With two saves, a copy made once and
    // never updated would also pass.
    core::State first = state::defaultState();
    first.Active = "Personal";
    ASSERT_TRUE(data.save(first));
    const std::string firstBytes = readBytes(data.path("state"));
    core::State second = first;
    second.Profiles->push_back({"Second", "Custom", std::nullopt});
    ASSERT_TRUE(data.save(second));
    core::State third = second;
    third.Active = "Second";
    ASSERT_TRUE(data.save(third));
    // Save writes the indented layout, so encoding the second state the same way gives the exact
    // bytes that were replaced.
    EXPECT_EQ(readBytes(data.path("previous")), *core::json::encode(second, core::json::Layout::indented));
    EXPECT_NE(readBytes(data.path("previous")), firstBytes);
    EXPECT_EQ(*data.read("state"), third);
}

TEST_F(StoreTest, PreviousCopyKeepsTheFileAsFoundNotAReencoding) {
    // Lower-case names and no optional members: valid, but not how it would be written.
    const std::string handWritten = R"({"active":"Personal","profiles":[{"name":"Personal","preset":"Default"}]})";
    // Written directly, because data.save would encode it in its own form and the difference in
    // bytes would be lost.
    writeState(handWritten);
    ASSERT_TRUE(data.save(state::defaultState()));
    EXPECT_EQ(readBytes(data.path("previous")), handWritten);
}

// State files that cannot be used as they are: each is kept aside exactly as it was.
const struct {
    const char* what;
    // The first two cannot be decoded; the last decodes but names an active profile that does not
    // exist. A save treats both kinds as unusable.
    std::string bytes;
} badStates[] = {
    {"byte-order mark", "\xEF\xBB\xBF" + defaultStateBytes},
    {"truncated", defaultStateBytes.substr(0, defaultStateBytes.size() / 2)},
    {"invalid", R"({"Active":"Nobody","Profiles":[{"Name":"Personal","Preset":"Default"}]})"},
};

TEST_F(StoreTest, BadStateFileIsKeptAsUnreadableButNeverBecomesThePreviousCopy) {
    for (const auto& bad : badStates) {
        // Both copies are filled with markers before each round. The unreadable one must be
        // overwritten, as only the latest broken file is kept, while the previous one must survive
        // because a broken file is no use as an undo.
        writeBytes(data.path("previous"), "last good");
        writeBytes(data.path("unreadable"), "an older unreadable file");
        writeState(bad.bytes);
        ASSERT_TRUE(data.save(state::defaultState())) << bad.what;
        EXPECT_EQ(readBytes(data.path("unreadable")), bad.bytes) << bad.what;
        EXPECT_EQ(readBytes(data.path("previous")), "last good") << bad.what;
        EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes) << bad.what;
    }
}

TEST_F(StoreTest, AReadableStateIsNeverKeptAsUnreadable) {
    // The second save replaces a readable file, so its bytes go to previous.json and no
    // unreadable.json may appear beside it.
    ASSERT_TRUE(data.save(state::defaultState()));
    core::State changed = state::defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    ASSERT_TRUE(data.save(changed));
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"previous.json", "state.json"}));
}

TEST_F(StoreTest, InvalidStateIsRefusedAndNothingIsWritten) {
    core::State state = state::defaultState();
    state.Active = "Nobody";
    // The refusal comes before any file is touched, so the folder remains empty, without even a
    // temporary file.
    EXPECT_EQ(message(data.save(state)), "Missing active profile.");
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

// Fails the chosen step of a write, to show what each failure leaves behind.
class FailingPlatform : public kelva::testing::ForwardingPlatform {
public:
    // One step fails at a time, and "none" forwards everything. Tests can change this between
    // calls, which lets a setup save succeed before the failure begins.
    enum class Step { none, create, write, flush, close, rename } failing = Step::none;
    // Only replaceFile consults this, since it is the step that receives the final path. The other
    // steps fail for every target while they are chosen.
    core::Path failOnlyFor;  // when set, only writes to this target fail

    core::Result<platform::OpenFile> createTemporaryFile(const core::Path& folder, std::string_view prefix) override {
        // Fails before forwarding, so no temporary file comes into being and there is nothing to
        // clean up.
        if (failing == Step::create) return core::fail("create failed.");
        return ForwardingPlatform::createTemporaryFile(folder, prefix);
    }
    core::Result<void> writeAll(platform::OpenFile& file, std::string_view bytes) override {
        // Here the temporary file already exists but stays empty, so the caller has to close and
        // remove it.
        if (failing == Step::write) return core::fail("write failed.");
        return ForwardingPlatform::writeAll(file, bytes);
    }
    core::Result<void> flushToDisk(platform::OpenFile& file) override {
        if (failing == Step::flush) return core::fail("flush failed.");
        return ForwardingPlatform::flushToDisk(file);
    }
    core::Result<void> close(platform::OpenFile& file) override {
        // The file is really closed before the failure is reported. Otherwise the test would leak
        // an open handle, and on Windows an open file may resist removal.
        auto closed = ForwardingPlatform::close(file);
        if (failing == Step::close) return core::fail("close failed.");
        return closed;
    }
    core::Result<void> replaceFile(const core::Path& from, const core::Path& to) override {
        // An empty failOnlyFor matches every target. The rename is not attempted, so the complete
        // temporary file is still there for the caller to remove.
        if (failing == Step::rename && (failOnlyFor.empty() || to == failOnlyFor)) return core::fail("rename failed.");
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
        // Each step gets its own folder and platform, so a leftover from one failure cannot hide
        // or cause another.
        TempFolder folder;
        const core::Path target = folder.path() / "state.json";
        writeBytes(target, "old");
        FailingPlatform platform;
        platform.failing = c.step;
        EXPECT_EQ(message(state::atomicWrite(platform, target, "new")), c.expected);
        // The target keeps its old bytes for all five steps because new content goes to a
        // temporary file and reaches the target only by the final rename. The listing then shows
        // that the temporary file was removed, even when the rename itself failed.
        EXPECT_EQ(readBytes(target), "old");
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
    }
}

TEST(AtomicWrite, ReplacesTheTargetWhole) {
    TempFolder folder;
    const core::Path target = folder.path() / "file.json";
    ASSERT_TRUE(state::atomicWrite(platform::systemPlatform(), target, "first"));
    // The second write finds an existing target, so the rename must replace it. Its 1,048,576
    // bytes must arrive complete, with nothing left of the five bytes of "first".
    ASSERT_TRUE(state::atomicWrite(platform::systemPlatform(), target, std::string(1 << 20, 'x')));
    EXPECT_EQ(readBytes(target), std::string(1 << 20, 'x'));
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"file.json"});
}

TEST(AtomicWrite, IntoAMissingFolderCreatesNothing) {
    TempFolder folder;
    // The parent folder is not created on demand; the write fails and leaves no part of the path
    // behind.
    auto written = state::atomicWrite(platform::systemPlatform(), folder.path() / "missing" / "file.json", "x");
    ASSERT_FALSE(written);
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST(Save, FailedPreviousCopyLeavesBothFilesAsTheyWere) {
    TempFolder folder;
    FailingPlatform platform;
    state::Store data{&platform, folder.path()};
    ASSERT_TRUE(data.save(state::defaultState()));
    writeBytes(data.path("previous"), "older");
    // Switched on after the first save, which has to succeed to give the store something to
    // replace.
    platform.failing = FailingPlatform::Step::rename;
    // Only the rename onto the previous copy fails. A save that carried on regardless could still
    // replace the state, and the check of its bytes would catch that.
    platform.failOnlyFor = data.path("previous");
    core::State changed = state::defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    EXPECT_EQ(message(data.save(changed)), "rename failed.");
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("previous")), "older");
}

TEST(Save, AnUnreadableStateThatCannotBeKeptIsNotReplaced) {
    TempFolder folder;
    FailingPlatform platform;
    state::Store data{&platform, folder.path()};
    writeBytes(data.path("state"), "{ truncated");
    platform.failing = FailingPlatform::Step::rename;
    // The broken bytes exist only in the state file, so the save must stop if they cannot be set
    // aside. Replacing the file anyway would lose them for good.
    platform.failOnlyFor = data.path("unreadable");
    EXPECT_EQ(message(data.save(state::defaultState())), "rename failed.");
    EXPECT_EQ(readBytes(data.path("state")), "{ truncated");
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

// The state file changes after its first read: the first read is the one that counts.
class ChangingStatePlatform : public kelva::testing::ForwardingPlatform {
public:
    core::Path state;
    // Counts reads of the one watched path; reads of other files are forwarded and not counted.
    int stateReads = 0;
    core::Result<std::string> readFile(const core::Path& path) override {
        auto bytes = ForwardingPlatform::readFile(path);
        if (path != state) return bytes;
        // From the second read on, the content is broken, so a save that read the file again to
        // make its copy would keep these bytes instead of the ones it had checked.
        if (++stateReads > 1) return std::string("{ changed meanwhile");
        return bytes;
    }
};

TEST(Save, ReadsTheStateFileOnceAndKeepsWhatItRead) {
    TempFolder folder;
    ChangingStatePlatform platform;
    state::Store data{&platform, folder.path()};
    // Taken from the store itself, so that the comparison in readFile matches the path the store
    // really asks for.
    platform.state = data.path("state");
    writeBytes(data.path("state"), defaultStateBytes);
    core::State changed = state::defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    ASSERT_TRUE(data.save(changed));
    EXPECT_EQ(platform.stateReads, 1);
    EXPECT_EQ(readBytes(data.path("previous")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("state")), *core::json::encode(changed, core::json::Layout::indented));
}

TEST(Save, FailedStateWriteAfterThePreviousCopyLeavesTheOldState) {
    TempFolder folder;
    FailingPlatform platform;
    state::Store data{&platform, folder.path()};
    ASSERT_TRUE(data.save(state::defaultState()));
    platform.failing = FailingPlatform::Step::rename;
    // The copy succeeds and the state's rename fails, so both files end up with the old bytes. The
    // copy duplicates the state for now, but nothing is lost and the save can be tried again.
    platform.failOnlyFor = data.path("state");
    core::State changed = state::defaultState();
    changed.Profiles->push_back({"Other", "Default", {}});
    EXPECT_EQ(message(data.save(changed)), "rename failed.");
    EXPECT_EQ(readBytes(data.path("state")), defaultStateBytes);
    EXPECT_EQ(readBytes(data.path("previous")), defaultStateBytes);
}

}  // namespace
