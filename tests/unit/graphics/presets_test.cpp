/*
 * Checks how a catalog, a preset name and optional custom flags turn into a flag set or an error
 * message. The helper resolve flattens either outcome into one string, so a single comparison
 * covers success and failure. Apart from the empty-catalog test, the tests start from the catalog
 * built for one fixed build id, and the last one edits local copies of it to reach one rule at a
 * time.
 */
#include "graphics/presets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "graphics/catalog.hpp"

namespace {

using namespace kelva;

using kelva::core::Catalog;
using kelva::core::FlagMap;
using kelva::core::Flags;

// Handed out by const reference; a test that needs a different catalog copies it into a local
// first.
const core::Catalog& testCatalog() { return kelva::graphics::buildCatalog("version-7e57ca7a1060"); }

// The flags as "name=value" lines, or the error text.
std::string resolve(const core::Catalog& catalog, std::string_view preset, const core::Flags& custom = std::nullopt) {
    const auto flags = kelva::graphics::settings(catalog, preset, custom);
    // An empty result stands for success without flags, as for Default, while an error shows as
    // its message.
    if (!flags) return flags.error().message;
    std::string out;
    for (const auto& [name, value] : *flags) out += name + "=" + value + "\n";
    return out;
}

const std::string distinctError = "Performance and Balanced need distinct verified settings.";

std::string unavailable(std::string_view preset) {
    return std::string(preset) + " is unavailable for this Player build. Choose Default or Safe Launch.";
}

// With no flag sets in the catalog, Performance and Balanced count as the same, so both report the
// distinctness error and not the unavailable one.
TEST(Presets, WithTheEmptyCatalogOnlyDefaultResolves) {
    const core::Catalog empty;
    EXPECT_EQ(resolve(empty, "Default"), "");
    EXPECT_EQ(resolve(empty, "Performance"), distinctError);
    EXPECT_EQ(resolve(empty, "Balanced"), distinctError);
    for (const core::Flags& custom :
         {core::Flags{}, core::Flags{core::FlagMap{}}, core::Flags{core::FlagMap{{"DFIntTestFrameCap", "60"}}}})
        EXPECT_EQ(resolve(empty, "Custom", custom), unavailable("Custom"));
}

TEST(Presets, NamesAreExact) {
    for (std::string_view name : {"default", "custom", "PERFORMANCE", "", "Default "})
        EXPECT_EQ(resolve(testCatalog(), name), "Unknown preset.") << name;
}

TEST(Presets, ResolveToTheVerifiedFlagsOfTheBuild) {
    const core::FlagMap performance{{"DFIntTestFrameCap", "240"}, {"FFlagTestLowQuality", "true"}};
    // Default ignores custom flags passed along with it, even a made-up name.
    EXPECT_EQ(resolve(testCatalog(), "Default", core::FlagMap{{"anything", "at all"}}), "");
    EXPECT_EQ(resolve(testCatalog(), "Performance"), "DFIntTestFrameCap=240\nFFlagTestLowQuality=true\n");
    EXPECT_EQ(resolve(testCatalog(), "Balanced"), "DFIntTestFrameCap=120\n");
    // Custom is not held to the distinctness rule.
    EXPECT_EQ(resolve(testCatalog(), "Custom", performance), "DFIntTestFrameCap=240\nFFlagTestLowQuality=true\n");
}

TEST(Presets, CustomNeedsEveryFlagVerified) {
    // One bad flag refuses the whole set: the frame cap of 60 fails here because of the unknown
    // flag beside it.
    const core::Flags refused[] = {
        std::nullopt,
        core::FlagMap{},
        core::FlagMap{{"FIntTestAllowedOnly", "1"}},                                       // no evidence
        core::FlagMap{{"FFlagTestLowQuality", "true"}, {"FFlagTestHighQuality", "true"}},  // one group
        core::FlagMap{{"DFIntTestFrameCap", "60"}, {"FFlagNotInTheCatalog", "true"}},
        core::FlagMap{{"DFIntTestFrameCap", "30"}},  // only the second option lists it
    };
    for (const core::Flags& custom : refused)
        EXPECT_EQ(resolve(testCatalog(), "Custom", custom), unavailable("Custom"));
}

TEST(Presets, PerformanceAndBalancedMustDiffer) {
    core::Catalog same = testCatalog();
    same.Balanced = same.Performance;
    EXPECT_EQ(resolve(same, "Performance"), distinctError);
    EXPECT_EQ(resolve(same, "Balanced"), distinctError);

    core::Catalog oneValueApart = testCatalog();
    // Both sets now hold the same two names and differ in the cap alone, 120 against 240, which is
    // enough to be distinct.
    oneValueApart.Balanced = core::FlagMap{{"DFIntTestFrameCap", "120"}, {"FFlagTestLowQuality", "true"}};
    EXPECT_EQ(resolve(oneValueApart, "Performance"), "DFIntTestFrameCap=240\nFFlagTestLowQuality=true\n");
    EXPECT_EQ(resolve(oneValueApart, "Balanced"), "DFIntTestFrameCap=120\nFFlagTestLowQuality=true\n");

    core::Catalog noBalanced = testCatalog();
    // One missing set still differs from the other, so Performance resolves and Balanced gets its
    // own error.
    noBalanced.Balanced = std::nullopt;
    EXPECT_EQ(resolve(noBalanced, "Performance"), "DFIntTestFrameCap=240\nFFlagTestLowQuality=true\n");
    EXPECT_EQ(resolve(noBalanced, "Balanced"), unavailable("Balanced"));

    core::Catalog unverified = testCatalog();
    // This set differs from Balanced, so the refusal comes from verification and not from the
    // distinctness rule.
    unverified.Performance = core::FlagMap{{"FIntTestNoPermission", "1"}};
    EXPECT_EQ(resolve(unverified, "Performance"), unavailable("Performance"));
}

}  // namespace
