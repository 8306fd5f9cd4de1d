/*
 * Checks what has to be ready before the page can run: a random request token, the HTML document
 * that carries it, and the data folder. The document is put together from a style sheet, an editor
 * bundle and a page script, with the token replacing a placeholder. Some tests therefore inspect
 * the finished document and others the source texts, whose content decides whether the assembly
 * works. Failures are produced by platform subclasses that override a single call and forward the
 * rest.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "tests/unit/support.hpp"
#include "ui/page.hpp"

namespace {

using namespace kelva;

TEST(RequestToken, IsSixtyFourLowerCaseHexDigitsAndNewEachTime) {
    // Sixty-four hex digits carry 256 bits, so a repeat among twenty tokens would mean that the
    // source isn't random, not bad luck.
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
    // Fails without touching the span, so a caller that ignored the result would build its token
    // from whatever the buffer held before.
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
    // The style sheet must appear unchanged between its tags, with no escaping or added
    // whitespace.
    EXPECT_NE(document.find("<style>" + std::string(ui::styleSheet) + "</style>"), std::string::npos);
    EXPECT_NE(document.find(token), std::string::npos);
    EXPECT_TRUE(document.starts_with("<!DOCTYPE html>"));
}

TEST(Document, ScriptIsTheEditorBundleThenThePageScriptInOneElement) {
    const std::string token(64, 'a');
    const std::string document = app::assembleDocument(token);
    const auto editor = document.find(ui::editorScript);
    ASSERT_NE(editor, std::string::npos);
    // The opening tag is 8 characters long, so it must sit directly before the bundle.
    EXPECT_EQ(document.rfind("<script>", editor), editor - 8);
    // Searching from the start gives the same position, so no earlier script element exists.
    // Leaving out the closing bracket also catches a tag with attributes.
    EXPECT_EQ(document.find("<script"), editor - 8);
    // The search starts behind the bundle, so a strict-mode directive inside the bundle can't be
    // mistaken for the start of the page script.
    const auto page = document.find("\"use strict\";", editor + ui::editorScript.size());
    // Exactly one character may separate the two scripts.
    EXPECT_EQ(page, editor + ui::editorScript.size() + 1);
}

// The bundle is text from packages: it must neither end its script element early nor
// carry the token's placeholder, and it stays ASCII like the page's own texts.
TEST(Document, EditorBundleCannotEndItsScriptAndIsAscii) {
    // HTML matches tag names without regard to case, so the search for a closing tag runs on a
    // lower-case copy.
    std::string lower(ui::editorScript);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty bundle would pass the searches below without proving anything.
    EXPECT_GT(lower.size(), 1000u);
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);
    // This search needs the original text: the placeholder is in capitals and could never be found
    // in the lower-case copy.
    EXPECT_EQ(std::string_view(ui::editorScript).find("__KEY__"), std::string_view::npos);
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    EXPECT_TRUE(std::ranges::all_of(ui::editorScript, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(Document, ScriptCarriesThePlaceholderExactlyOnce) {
    const std::string_view script = ui::pageScript;
    const auto first = script.find("__KEY__");
    ASSERT_NE(first, std::string_view::npos);
    EXPECT_EQ(script.find("__KEY__", first + 1), std::string_view::npos);
}

class SwitchedEnvironment : public kelva::testing::ForwardingPlatform {
public:
    // Left unset, it stands for a variable that doesn't exist, which is a different case from one
    // that is set but empty.
    std::optional<std::string> localAppData;
    std::optional<std::string> environment(std::string_view name) override {
        if (name == "LOCALAPPDATA") return localAppData;
        return ForwardingPlatform::environment(name);
    }
};

TEST(DataFolder, IsCreatedUnderLocalAppData) {
    kelva::testing::TempFolder folder;
    SwitchedEnvironment platform;
    // Neither of these two folders exists yet, so the parents have to be created as well.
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
    // A regular file in place of the parent folder makes creating anything below it fail.
    kelva::testing::writeBytes(folder.path() / "file", "x");
    platform.localAppData = core::utf8(folder.path() / "file");
    EXPECT_FALSE(app::createDataFolder(platform));
}

}  // namespace
