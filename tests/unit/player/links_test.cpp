// External links and maintenance, and their four dispatcher actions,
// with a shell that only records what it was handed.
#include "player/links.hpp"

#include <gtest/gtest.h>

#include "app/bridge.hpp"
#include "core/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;

// Replaces the two platform calls that links could make, opening an address and looking up a
// protocol's registration, so no test starts a browser or reads the real registration.
class RecordingShell : public kelva::testing::ForwardingPlatform {
public:
    // Addresses in the order they were handed over, including those whose opening was made to
    // fail.
    std::vector<std::string> opened;
    // While set, each openAddress call fails with this text.
    std::optional<std::string> failure;
    int registrationQueries = 0;

    core::Result<void> openAddress(std::string_view address) override {
        // Recorded before the failure is returned, so a test can count attempts and notice a
        // retry.
        opened.emplace_back(address);
        if (failure) return core::fail(*failure);
        return {};
    }
    core::Result<std::string> protocolCommand(std::string_view) override {
        // Counting shows whether an action tried to detect an installation; the failing answer
        // offers nothing to detect.
        ++registrationQueries;
        return core::fail("no registration");
    }
};

TEST(Maintenance, OpensTheOfficialPageOfEachKind) {
    const struct {
        std::string_view kind, address;
    } cases[] = {
        {"install", "https://www.roblox.com/download"},
        {"update", "https://www.roblox.com/charts"},
        {"repair", "https://en.help.roblox.com/hc/en-us/articles/203312980"},
        {"presentmon", "https://github.com/GameTechDev/PresentMon/releases"},
    };
    for (const auto& c : cases) {
        // A new shell for each kind, so `opened` must hold exactly one address.
        RecordingShell shell;
        ASSERT_TRUE(player::maintenance(shell, c.kind)) << c.kind;
        EXPECT_EQ(shell.opened, std::vector<std::string>{std::string(c.address)}) << c.kind;
        // Checks the table itself, so that an address edited in both places still has to be https.
        EXPECT_TRUE(c.address.starts_with("https://")) << c.address;
    }
}

TEST(Maintenance, RefusesEveryOtherKindWithoutOpeningAnything) {
    using namespace std::string_view_literals;
    // Kinds are compared exactly, with letter case, spaces and length. The sv suffix keeps the NUL
    // in "install\0", making it eight characters; as a plain C string it would end at the NUL and
    // be the valid "install".
    for (std::string_view kind :
         {""sv, "Install"sv, "UPDATE"sv, "Repair"sv, "PresentMon"sv, "install "sv, "open"sv, "load"sv, "install\0"sv}) {
        RecordingShell shell;
        auto result = player::maintenance(shell, kind);
        ASSERT_FALSE(result) << kind;
        EXPECT_EQ(result.error().message, "Unknown maintenance request.");
        EXPECT_TRUE(shell.opened.empty());
    }
}

TEST(Maintenance, PassesTheShellsFailureOnUnchanged) {
    RecordingShell shell;
    shell.failure = "No application is registered as handling this file";
    EXPECT_EQ(player::maintenance(shell, "repair").error().message,
              "No application is registered as handling this file");
    EXPECT_EQ(shell.opened.size(), 1u);  // nothing is retried
}

TEST(OpenURL, HandsTheAddressOverAsItIs) {
    RecordingShell shell;
    ASSERT_TRUE(player::openURL(shell, "roblox://placeId=1818"));
    // A bare scheme with nothing behind it is passed on too; openURL does not judge what the
    // address means.
    ASSERT_TRUE(player::openURL(shell, "roblox://"));
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"roblox://placeId=1818", "roblox://"}));
}

TEST(OpenURL, AnAddressWithANulCharacterIsRefusedBeforeTheShell) {
    RecordingShell shell;
    auto result = player::openURL(shell, std::string_view("roblox://\0x", 11));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The address contains a NUL character.");
    EXPECT_TRUE(shell.opened.empty());
}

// The members are declared in the order they depend on each other: the application is built from
// shell and folder, the bridge from the application. Reordering them would use objects not yet
// constructed.
class MaintenanceActions : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingShell shell;
    app::Application app{shell, folder.path()};
    app::Bridge bridge{std::string(64, 'a'), app};

    // Sends a call as the page would, an array of the bridge's 64-character string and the request
    // object. Reply and failure are folded into one string, with "error: " marking a failure.
    std::string send(std::string_view action) {
        auto reply =
            bridge.callFromPage("[\"" + std::string(64, 'a') + "\",{\"Action\":" + core::json::quote(action) + "}]");
        return reply ? *reply : "error: " + reply.error().message;
    }
};

TEST_F(MaintenanceActions, ReplyNullWithoutStateOrDetection) {
    // Written after the application was constructed. Any action that needed the state would now
    // fail instead of replying null.
    writeBytes(folder.path() / "state.json", "{ unreadable");
    for (std::string_view action : {"install", "update", "repair", "presentmon"}) EXPECT_EQ(send(action), "null");
    EXPECT_EQ(shell.opened.size(), 4u);
    EXPECT_EQ(shell.registrationQueries, 0);
    // Nothing was saved beside the unreadable file, and it was not moved away.
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"state.json"});
}

TEST_F(MaintenanceActions, OtherLetterCaseIsAnUnknownOperation) {
    for (std::string_view action : {"Install", "UPDATE", "Repair", "presentMon", "PresentMon"}) {
        EXPECT_EQ(send(action), "error: Unknown operation.") << action;
    }
    // With unreadable state an unknown name gets the state's error, so the state is consulted
    // before the name is refused. The four exact names skip that step, as the test above shows.
    writeBytes(folder.path() / "state.json", "{ unreadable");
    EXPECT_EQ(send("Install"), "error: Unreadable state. Restore a backup in Diagnostics.");
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(MaintenanceActions, TheShellsFailureIsTheReply) {
    shell.failure = "Access is denied.";
    EXPECT_EQ(send("presentmon"), "error: Access is denied.");
}

}  // namespace
