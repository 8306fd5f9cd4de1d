/*
 * Sends the bridge the JSON array text that a page would send and compares whole replies as
 * strings, so member order and null members count as well as values. Each test gets its own
 * temporary folder, a platform that counts reads, and an application with a bridge on top of them.
 * Requests pass through one helper that adds the token and folds errors into text, so a refusal is
 * compared like a normal reply. Several tests then look at the files in the folder, because a
 * correct reply alone doesn't show what was written or left alone.
 */
#include <gtest/gtest.h>

#include "app/bridge.hpp"
#include "core/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;

const std::string token(64, 'a');

// Counts file reads, to show which calls never touch the data folder.
class CountingPlatform : public kelva::testing::ForwardingPlatform {
public:
    int reads = 0;
    core::Result<std::string> readFile(const core::Path& path) override {
        ++reads;
        return ForwardingPlatform::readFile(path);
    }
};

class BridgeTest : public ::testing::Test {
protected:
    // The order of these members matters: app is built from platform and folder, and bridge from
    // app. C++ initializes members in declaration order and destroys them in reverse, so each one
    // outlives whatever was built from it.
    TempFolder folder;
    CountingPlatform platform;
    app::Application app{platform, folder.path()};
    app::Bridge bridge{token, app};

    // The reply text, or the error text prefixed with "error: ".
    std::string send(std::string_view req, std::string_view withToken = token) {
        // The token is quoted here, but req goes in as it stands and must already be JSON. A load
        // becomes ["aaa...",{"Action":"load"}].
        auto reply = bridge.callFromPage("[" + core::json::quote(withToken) + "," + std::string(req) + "]");
        return reply ? *reply : "error: " + reply.error().message;
    }

    std::string saveRequest(const core::State& state, std::string_view text = "") {
        std::string encoded = *core::json::encode(state, core::json::Layout::compact);
        // Text is quoted into a JSON string, while the encoded state is inserted bare so that it
        // arrives as a nested object.
        return R"({"Action":"save","Text":)" + core::json::quote(text) + R"(,"State":)" + encoded + "}";
    }
};

// The exact compact encoding of the default state. A change to the default profile or to the
// encoder's member order changes this text.
const std::string defaultReply =
    R"({"SettingsBuild":"","Active":"Personal","Profiles":[{"Name":"Personal","Preset":"Default","Custom":{}}],)"
    R"("Games":[],"History":[],"Pending":null})";

TEST_F(BridgeTest, LoadWithoutAStateFileRepliesTheDefaultAndWritesNothing) {
    EXPECT_EQ(send(R"({"Action":"load"})"), defaultReply);
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST_F(BridgeTest, WrongTokenIsRefusedBeforeAnythingIsRead) {
    // The wrong tokens cover an empty one, one of the right length with other content, and one
    // that is a single character short (63 instead of 64).
    for (const std::string& wrong : {std::string(), std::string(64, 'b'), token.substr(1)}) {
        for (std::string_view action : {"load", "refresh", "save", "checkpoint"}) {
            EXPECT_EQ(send(R"({"Action":")" + std::string(action) + "\"}", wrong), "error: Invalid document.");
        }
    }
    // Twelve refused calls, three tokens times four actions, must leave the counter at zero, so
    // the token check has to come before the state is loaded.
    EXPECT_EQ(platform.reads, 0);
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

TEST_F(BridgeTest, ActionNamesAreMatchedExactly) {
    EXPECT_EQ(send(R"({"Action":"Load"})"), "error: Unknown operation.");
    EXPECT_EQ(send(R"({"Action":"LOAD"})"), "error: Unknown operation.");
    EXPECT_EQ(send(R"({"Action":""})"), "error: Unknown operation.");
    EXPECT_EQ(send(R"({"action":"load"})"), defaultReply);  // member names, unlike values, ignore case
}

TEST_F(BridgeTest, UnreadableStateBlocksEveryActionThatNeedsIt) {
    writeBytes(folder.path() / "state.json", "{ not json");
    const std::string unreadable = "error: Unreadable state. Restore a backup in Diagnostics.";
    // The last name differs from a real action by its capital letter. It gets the unreadable-state
    // error and not "Unknown operation.", so the state is read before an unknown name is rejected.
    for (std::string_view action : {"load", "checkpoint", "save", "launch", "capture", "record", "discard", "Load"}) {
        EXPECT_EQ(send(R"({"Action":")" + std::string(action) + "\"}"), unreadable) << action;
    }
    EXPECT_EQ(readBytes(folder.path() / "state.json"), "{ not json");
}

TEST_F(BridgeTest, RestoreWorksWhileTheStateIsUnreadable) {
    // The checkpoint has to come before the damage, as it gives the later restore something to
    // return to.
    ASSERT_EQ(send(R"({"Action":"checkpoint"})"), defaultReply);
    writeBytes(folder.path() / "state.json", "garbage");
    EXPECT_EQ(send(R"({"Action":"working"})"), defaultReply);
    // The second load shows that the restore repaired the stored state and didn't merely reply
    // with a good one.
    EXPECT_EQ(send(R"({"Action":"load"})"), defaultReply);
}

TEST_F(BridgeTest, StartFreshWorksWhileTheStateIsUnreadableAndKeepsIt) {
    writeBytes(folder.path() / "state.json", "garbage");
    // This save carries neither Text nor State and still gets the state error, so a damaged file
    // is reported ahead of a faulty request.
    EXPECT_EQ(send(R"({"Action":"save"})"), "error: Unreadable state. Restore a backup in Diagnostics.");
    EXPECT_EQ(send(R"({"Action":"fresh"})"), defaultReply);
    EXPECT_EQ(send(R"({"Action":"load"})"), defaultReply);
    EXPECT_EQ(readBytes(folder.path() / "unreadable.json"), "garbage");
}

TEST_F(BridgeTest, SaveTakesOnlyTheChoicesFromThePage) {
    // The stored state holds a pending run and a settings build. The page's version below drops
    // the first and alters the second, to show that neither change gets through.
    core::State stored = state::defaultState();
    kelva::core::Run pending;
    pending.Game = "42";
    stored.Pending = pending;
    stored.SettingsBuild = "version-abc";
    ASSERT_TRUE(app.store.save(stored));

    core::State fromPage = state::defaultState();
    fromPage.Profiles->push_back({"Second", "Custom", core::FlagMap{{"F", "1"}}});
    fromPage.Games = std::vector<core::Game>{{"Tower", "1818", "Second"}};
    fromPage.Active = "Second";
    fromPage.SettingsBuild = "version-fff";
    fromPage.History = std::nullopt;
    fromPage.Pending = std::nullopt;

    // The expectation starts from the stored state and takes three members from the page: Active,
    // Profiles and Games. SettingsBuild, History and Pending must survive the save.
    core::State expected = stored;
    expected.Active = "Second";
    expected.Profiles = fromPage.Profiles;
    expected.Games = fromPage.Games;
    const std::string expectedReply = *core::json::encode(expected, core::json::Layout::compact);
    EXPECT_EQ(send(saveRequest(fromPage)), expectedReply);
    EXPECT_EQ(*app.store.read("state"), expected);
}

TEST_F(BridgeTest, SaveRefusesAnInvalidStateAndKeepsTheFile) {
    ASSERT_TRUE(app.store.save(state::defaultState()));
    const std::string before = readBytes(folder.path() / "state.json");
    core::State bad = state::defaultState();
    // The name and the profile are acceptable, so the Place ID is what gets refused: zero is
    // numeric but not valid.
    bad.Games = std::vector<core::Game>{{"Tower", "0", "Personal"}};
    EXPECT_EQ(send(saveRequest(bad)), "error: Check the game name, profile and unique numeric Place ID.");
    EXPECT_EQ(readBytes(folder.path() / "state.json"), before);
}

TEST_F(BridgeTest, MalformedArgumentsNeverReachTheCore) {
    // The cases vary the outer shape (no text, no array, one or three elements, an unclosed array)
    // and the element types (a number as token, an array as request, a number as Action).
    for (std::string_view arguments : {"", "[]", "[\"a\"]", "[\"a\",{},3]", "{\"Action\":\"load\"}", "[1,{}]",
                                       "[\"a\",{\"Action\":5}]", "[\"a\",{\"Action\":\"load\"}", "[\"a\",[]]"}) {
        auto reply = bridge.callFromPage(arguments);
        ASSERT_FALSE(reply) << arguments;
        EXPECT_FALSE(reply.error().message.empty());
        // The wording may differ from case to case. What is fixed is that each message is a
        // sentence ending in a full stop.
        EXPECT_EQ(reply.error().message.back(), '.') << reply.error().message;
    }
    EXPECT_EQ(platform.reads, 0);
}

}  // namespace
