#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/unit/support.hpp"
#include "ui/page.hpp"

namespace {

using namespace kelva;

TEST(RequestToken, IsSixtyFourLowerCaseHexDigitsAndNewEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto token = app::makeRequestToken(platform::systemPlatform());
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 64u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 20u);
}

class NoRandomness : public kelva::testing::ForwardingPlatform {
public:
    core::Result<void> randomBytes(std::span<std::byte>) override { return core::fail("no entropy."); }
};

TEST(RequestToken, FailsWhenTheRandomSourceDoes) {
    NoRandomness platform;
    EXPECT_FALSE(app::makeRequestToken(platform));
}

TEST(Document, HoldsStyleAndScriptWithTheTokenAndNoPlaceholder) {
    const std::string token(64, 'f');
    const std::string document = app::assembleDocument(token);
    EXPECT_EQ(document.find("/*CSS*/"), std::string::npos);
    EXPECT_EQ(document.find("/*JS*/"), std::string::npos);
    EXPECT_EQ(document.find("__KEY__"), std::string::npos);
    EXPECT_NE(document.find("<style>" + std::string(ui::styleSheet) + "</style>"), std::string::npos);
    EXPECT_NE(document.find(token), std::string::npos);
    EXPECT_TRUE(document.starts_with("<!DOCTYPE html>"));
}

TEST(Document, ScriptCarriesThePlaceholderExactlyOnce) {
    const std::string_view script = ui::pageScript;
    const auto first = script.find("__KEY__");
    ASSERT_NE(first, std::string_view::npos);
    EXPECT_EQ(script.find("__KEY__", first + 1), std::string_view::npos);
}

class SwitchedEnvironment : public kelva::testing::ForwardingPlatform {
public:
    std::optional<std::string> localAppData;
    std::optional<std::string> environment(std::string_view name) override {
        if (name == "LOCALAPPDATA") return localAppData;
        return ForwardingPlatform::environment(name);
    }
};

TEST(DataFolder, IsCreatedUnderLocalAppData) {
    kelva::testing::TempFolder folder;
    SwitchedEnvironment platform;
    platform.localAppData = core::utf8(folder.path() / "deeper" / "still");
    auto made = app::createDataFolder(platform);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(*made, folder.path() / "deeper" / "still" / "Kelvadrome");
    EXPECT_TRUE(std::filesystem::is_directory(*made));
}

TEST(DataFolder, FailsWithoutLocalAppDataOrWhenItCannotBeMade) {
    kelva::testing::TempFolder folder;
    SwitchedEnvironment platform;
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        platform.localAppData = value;
        EXPECT_FALSE(app::createDataFolder(platform));
    }
    kelva::testing::writeBytes(folder.path() / "file", "x");
    platform.localAppData = core::utf8(folder.path() / "file");
    EXPECT_FALSE(app::createDataFolder(platform));
}

}  // namespace
