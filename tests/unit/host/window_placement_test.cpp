// The window's size and place at the scale of the monitor it opens on: sizes in 96-dpi
// units made pixels at 100, 125, 150 and 200 %, centred on the work area, the minimum
// following the scale, and a work area too small for the window.
#include "host/webview2/window_placement.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kelva::host::webview2;

constexpr Size startSize{1150, 790};
constexpr Size minimumSize{760, 560};

TEST(WindowPlacement, SizesFollowTheScaleAndTheWindowIsCentredOnTheWorkArea) {
    // A 3840 x 2160 monitor whose taskbar takes the bottom 60 pixels.
    const Frame workArea{0, 0, 3840, 2100};
    struct Case {
        int dpi;
        Frame frame;
        Size minimum;
    };
    const Case cases[] = {
        {96, {1345, 655, 2495, 1445}, {760, 560}},
        {120, {1201, 556, 2639, 1544}, {950, 700}},   // 1437.5 x 987.5, halves rounded up
        {144, {1057, 457, 2782, 1642}, {1140, 840}},  // the centring's halves rounded down
        {192, {770, 260, 3070, 1840}, {1520, 1120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(startFrame(startSize, workArea, c.dpi), c.frame);
        EXPECT_EQ(scaled(minimumSize, c.dpi), c.minimum);
    }
}

TEST(WindowPlacement, AtOneHundredPercentTheSizesAreThePixels) {
    EXPECT_EQ(scaled(startSize, standardDpi), startSize);
    EXPECT_EQ(scaled(minimumSize, standardDpi), minimumSize);
    EXPECT_EQ(startFrame(startSize, {0, 0, 1920, 1040}, standardDpi), (Frame{385, 125, 1535, 915}));
}

TEST(WindowPlacement, TheWorkAreaOfAnotherMonitorIsWhereTheWindowIsCentred) {
    // Right of the primary monitor, taskbar at the top; and left of it, at negative x.
    EXPECT_EQ(startFrame(startSize, {1920, 40, 3840, 1080}, 96), (Frame{2305, 165, 3455, 955}));
    EXPECT_EQ(startFrame(startSize, {-1920, 0, 0, 1040}, 96), (Frame{-1535, 125, -385, 915}));
    // One pixel to spare: the half is rounded down.
    EXPECT_EQ(startFrame(startSize, {0, 0, 1151, 791}, 96), (Frame{0, 0, 1150, 790}));
}

TEST(WindowPlacement, AWorkAreaTooSmallHoldsTheWholeWindow) {
    // A 1366 x 768 laptop with a 40-pixel taskbar, at 100 % and at 125 %.
    EXPECT_EQ(startFrame(startSize, {0, 0, 1366, 728}, 96), (Frame{108, 0, 1258, 728}));
    EXPECT_EQ(startFrame(startSize, {0, 0, 1366, 728}, 120), (Frame{0, 0, 1366, 728}));
}

}  // namespace
