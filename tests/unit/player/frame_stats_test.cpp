// Frame statistics: the edge cases that matter, each read whole and in small
// pieces.
#include "player/frame_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "tests/support/presentmon_csv.hpp"

namespace {

using namespace kelva;

using kelva::core::Stats;

// The order of these four columns is the order in which rows() writes its cells, so the two must
// change together. Cases about other columns, spellings or a missing column bring their own header
// text.
constexpr std::string_view header = "Application,ProcessID,SwapChainAddress,MsBetweenPresents\n";

// `count` rows of one stream of process 1234.
std::string rows(int count, std::string_view interval, std::string_view key = "0x1", std::string_view pid = "1234") {
    // Cells go in exactly as given, without quoting, trimming or checking. That lets a case pass "
    // 1234 ", "+1234" or a quoted "\"10\"" and have precisely those characters reach the parser.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.append("Roblox,").append(pid).append(",").append(key).append(",").append(interval).append("\n");
    }
    return text;
}

std::string capture(const std::string& body) { return std::string(header) + body; }

// The row must bring its own line end, since nothing is added between copies. This serves the
// cases whose columns differ from those of rows().
std::string repeat(int count, std::string_view row) {
    std::string text;
    for (int i = 0; i < count; ++i) text += row;
    return text;
}

// One capture text with the process asked for and the outcome. The alternative held by `expected`
// decides what is checked: Stats means the measurement must succeed with these values, a string
// means it must fail with exactly this message. A pid of 0 accepts rows of any process.
struct Case {
    std::string name;
    std::string csv;
    std::uint32_t pid = 1234;
    std::variant<core::Stats, std::string> expected;
};

// The messages are compared in full, so a change to the wording in the measuring code has to be
// repeated here.
const std::string incomplete = "Incomplete 60-second capture. Keep Roblox running in the foreground and try again.";
const std::string invalid = "Invalid frame interval.";
const std::string unexpected = "Unexpected Player process in capture. Repeat the run.";
const std::string notV1 = "Expected a PresentMon v1 metrics CSV.";
const std::string multiple = "Multiple equally active frame streams. Close other views and repeat the run.";
// The values are FPS, Low and Seconds in that order. 6,000 frames in 60 s give 100, and since the
// frames are equally long the slowest 1% also run at 1000 / 10 = 100.
const core::Stats steady{100, 100, 60};  // 6,000 frames of 10 ms

class FrameStats : public ::testing::TestWithParam<Case> {};

// Both rounds must give the same outcome, so a result cannot depend on where the text happens to
// be cut.
TEST_P(FrameStats, Measures) {
    const Case& c = GetParam();
    // The first size exceeds the length of every capture here, so the text comes in one piece.
    // Seven bytes is shorter than a row such as "1234,0x1,10", so cells, line ends and quoted text
    // get split between reads.
    for (std::size_t piece : {std::size_t{1} << 30, std::size_t{7}}) {
        // Each round needs its own source, which starts again at the beginning of the text.
        kelva::player::TextSource source(c.csv, piece);
        const auto got = kelva::player::measurePlayer(source, c.pid);
        // get_if gives null when the case holds Stats, which sends the test to the other branch.
        if (const auto* message = std::get_if<std::string>(&c.expected)) {
            // This has to be an ASSERT: it leaves the test before error() is asked of a result
            // that holds a value.
            ASSERT_FALSE(got) << "piece " << piece;
            EXPECT_EQ(got.error().message, *message) << "piece " << piece;
        } else {
            // Leaving here on failure keeps the lines below from dereferencing a result that holds
            // no value. The message is evaluated only when the check fails, so error() is not
            // touched on success.
            ASSERT_TRUE(got) << got.error().message;
            const core::Stats& want = std::get<core::Stats>(c.expected);
            // Sums of many fractions carry their rounding; exact cases stay exact.
            EXPECT_NEAR(got->FPS, want.FPS, want.FPS * 1e-12);
            // The tolerance is relative to the expected value: for a Low of 40 it is 4e-11, far
            // below the change that one frame more or less among the slowest would make.
            EXPECT_NEAR(got->Low, want.Low, want.Low * 1e-12);
            EXPECT_NEAR(got->Seconds, want.Seconds, want.Seconds * 1e-12);
        }
    }
}

// SlowestOnePercent lasts 5,990 x 10 + 10 x 100 = 60,900 ms. Its slowest 60 frames are ten of 100
// ms and fifty of 10 ms, 1,500 ms together or 25 ms each, hence a Low of 40. A stream is a
// candidate from 100 frames on and with a total from 59,000 to 61,000 ms, both ends included: 99 x
// 590 + 589 = 58,999 misses. In NonCandidatesTakeNoPart, 9,000 x 3.5 = 31,500 ms rules out the
// stream with the most frames. In MoreActiveStreamWins both streams last about 60 s, and 6,000
// frames beat 5,999.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStats,
    ::testing::Values(
        Case{"EmptyFile", "", 1234, "No capture data."}, Case{"OnlyEmptyLines", "\r\n\n", 1234, "No capture data."},
        Case{"MalformedHeader", "a,\"b\n", 1234, "No capture data."},
        Case{"HeaderWithoutRows", capture(""), 1234, incomplete},
        Case{"Steady", capture(rows(6000, "10")), 1234, steady},
        Case{"SlowestOnePercent", capture(rows(5990, "10") + rows(10, "100")), 1234,
             core::Stats{6000 / 60.9, 40, 60.9}},
        Case{"OrderOfRowsDoesNotMatter", capture(rows(10, "100") + rows(5990, "10")), 1234,
             core::Stats{6000 / 60.9, 40, 60.9}},
        Case{"ByteOrderMarkAndSpacesAroundNames",
             "\xEF\xBB\xBF ProcessID ,\xEF\xBB\xBFSwapChainAddress ,\tMsBetweenPresents \r\n" +
                 repeat(6000, "1234,0x1,10\r\n"),
             1234, steady},
        Case{"LaterDuplicateColumnIsUsed",
             "MsBetweenPresents,ProcessID,MsBetweenPresents\n" + repeat(6000, "abc,1234,10\n"), 1234, steady},
        Case{"WithoutSwapChainAllRowsAreOneStream", "ProcessID,MsBetweenPresents\n" + repeat(6000, "1234,10\n"), 1234,
             steady},
        Case{"NoIntervalColumn", "ProcessID,SwapChainAddress\n1234,0x1\n", 1234, notV1},
        Case{"LowerCaseIntervalColumn", "ProcessID,msBetweenPresents\n" + repeat(6000, "1234,10\n"), 1234, steady},
        Case{"LowerCaseColumnAfterBomAndSpaces",
             "\xEF\xBB\xBFProcessID, msBetweenPresents\t\n" + repeat(6000, "1234,10\n"), 1234, steady},
        Case{"CapitalSpellingWinsAfterTheOther",
             "ProcessID,msBetweenPresents,MsBetweenPresents\n" + repeat(6000, "1234,abc,10\n"), 1234, steady},
        Case{"CapitalSpellingWinsBeforeTheOther",
             "ProcessID,MsBetweenPresents,msBetweenPresents\n" + repeat(6000, "1234,10,abc\n"), 1234, steady},
        Case{"LaterLowerCaseDuplicateIsUsed",
             "msBetweenPresents,ProcessID,msBetweenPresents\n" + repeat(6000, "abc,1234,10\n"), 1234, steady},
        Case{"OtherLetterCaseIsNoIntervalColumn", "ProcessID,MSBetweenPresents,msbetweenpresents\n1234,10,10\n", 1234,
             notV1},
        Case{"FourteenDecimals", capture(rows(6000, "10.00000000000000")), 1234, steady},
        Case{"NoProcessColumnWhileExpected", "SwapChainAddress,MsBetweenPresents\n0x1,10\n", 1234, notV1},
        Case{"NoProcessColumnForAnyProcess", "MsBetweenPresents\n" + repeat(6000, "10\n"), 0, steady},
        Case{"AnyProcessIsAcceptedForZero", capture(rows(3000, "10", "0x1", "7") + rows(3000, "10", "0x1", "8")), 0,
             steady},
        Case{"ProcessWithSpacesMatches", capture(rows(6000, "10", "0x1", " 1234 ")), 1234, steady},
        Case{"ProcessWithLeadingZeroDoesNot", capture(rows(6000, "10", "0x1", "01234")), 1234, unexpected},
        Case{"ProcessWithSignDoesNot", capture(rows(1, "10", "0x1", "+1234")), 1234, unexpected},
        Case{"OtherProcessAfterGoodRows", capture(rows(6000, "10") + rows(1, "10", "0x1", "99")), 1234, unexpected},
        Case{"ProcessIsCheckedBeforeTheInterval", capture(rows(1, "abc", "0x1", "99")), 1234, unexpected},
        Case{"IntervalWithSpaces", capture(rows(6000, " 10\t")), 1234, steady},
        Case{"IntervalWithFraction", capture(rows(3600, " 16.7 ")), 1234,
             core::Stats{3600 / 60.12, 1000 / 16.7, 60.12}},
        Case{"IntervalText", capture(rows(1, "abc")), 1234, invalid},
        Case{"IntervalNegative", capture(rows(1, "-1")), 1234, invalid},
        Case{"IntervalNaN", capture(rows(1, "NaN")), 1234, invalid},
        Case{"IntervalInf", capture(rows(1, "Inf")), 1234, invalid},
        Case{"IntervalOutOfRange", capture(rows(1, "1e400")), 1234, invalid},
        Case{"IntervalEmpty", capture(rows(1, "")), 1234, invalid},
        Case{"IntervalTwoPoints", capture(rows(1, "1.5.2")), 1234, invalid},
        Case{"IntervalHex", capture(rows(1, "0x10")), 1234, invalid},
        Case{"IntervalTwoSigns", capture(rows(1, "+-1")), 1234, invalid},
        Case{"IntervalAfterGoodRows", capture(rows(6000, "10") + rows(1, "ten")), 1234, invalid},
        Case{"ZeroIntervalsAreSkipped", capture(rows(50, "0") + rows(6000, "10") + rows(50, "0.0")), 1234, steady},
        Case{"NinetyNineFramesAreNoCandidate", capture(rows(98, "600") + rows(1, "1200")), 1234, incomplete},
        Case{"HundredFramesAre", capture(rows(100, "600")), 1234, core::Stats{100 / 60.0, 1000 / 600.0, 60}},
        Case{"Total58999Misses", capture(rows(99, "590") + rows(1, "589")), 1234, incomplete},
        Case{"Total59000Counts", capture(rows(100, "590")), 1234, core::Stats{100 / 59.0, 1000 / 590.0, 59}},
        Case{"Total61000Counts", capture(rows(100, "610")), 1234, core::Stats{100 / 61.0, 1000 / 610.0, 61}},
        Case{"Total61001Misses", capture(rows(99, "610") + rows(1, "611")), 1234, incomplete},
        Case{"TwoEquallyActiveStreams", capture(rows(6000, "10", "0x1") + rows(6000, "10", "0x2")), 1234, multiple},
        Case{"MoreActiveStreamWins", capture(rows(5999, "10.001667", "0x2") + rows(6000, "10", "0x1")), 1234, steady},
        Case{"NonCandidatesTakeNoPart",
             capture(rows(9000, "3.5", "0x3") + rows(6000, "10", "0x1") + rows(5999, "10.001667", "0x2")), 1234,
             steady},
        Case{"KeysAreNotTrimmed", capture(rows(6000, "10", "0x1") + rows(6000, "10", " 0x1")), 1234, multiple},
        Case{"QuotedCellsReadAsTheirText", capture(rows(3000, "\"10\"", "0x1") + rows(3000, "10", "\"0x1\"")), 1234,
             steady},
        Case{"LaterMalformedRecordEndsWithTheReadersError", capture(rows(10, "10") + "Roblox,1234,0x1\n"), 1234,
             "Malformed CSV on line 12: 3 fields where the first record has 4."},
        Case{"LaterQuoteError", capture(rows(10, "10") + "Roblox,1234,0x\"1,10\n"), 1234,
             "Malformed CSV on line 12, column 15: a quotation mark inside an unquoted field."}),
    [](const auto& tested) { return tested.param.name; });

// Captures in exactly the form PresentMon writes with its 1.x metric set.
constexpr std::uint32_t player = 4242;
// Passed as a number; the generator writes it as 0x and sixteen upper-case digits with leading
// zeros, as the expected row below shows.
constexpr std::uint64_t playerChain = 0x000001F2A8C40000;
constexpr std::string_view playerImage = "RobloxPlayerBeta.exe";

// Measures a capture that is expected to succeed. The text is read in pieces of 4,096 bytes, so
// rows of a long capture fall across the borders between pieces.
core::Stats measured(const std::string& csv, std::uint32_t pid) {
    kelva::player::TextSource source(csv, 4096);
    const auto got = kelva::player::measurePlayer(source, pid);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // the test goes on.
    EXPECT_TRUE(got) << got.error().message;
    // After a failure the caller gets default Stats instead of a dereferenced error, and its
    // comparison then runs without harm.
    return got.value_or(core::Stats{});
}

// The bounds are wider than in the table above because the intervals come from text with 14
// decimals. 1000 / 60, for instance, reaches the parser already rounded. At 60 frames per second
// the allowed difference is 6e-8.
void expectStats(const core::Stats& got, const core::Stats& want) {
    EXPECT_NEAR(got.FPS, want.FPS, want.FPS * 1e-9);
    EXPECT_NEAR(got.Low, want.Low, want.Low * 1e-9);
    EXPECT_NEAR(got.Seconds, want.Seconds, want.Seconds * 1e-9);
}

// Pins the text the other PresentMonV1 tests are built on: seventeen columns, CRLF line ends and
// the lower-case spelling msBetweenPresents. If the generator drifted from this form, those tests
// would measure something else without showing it.
TEST(PresentMonV1, TheGeneratorWritesThe1xForm) {
    kelva::testing::PresentMonCapture csv;
    // With 16.6666 the derived cells have short decimals that can be checked by hand: the time is
    // 16.6666 / 1000 = 0.0166666 s, and msUntilRenderComplete is 0.6 x 16.6666 = 9.99996.
    csv.frame(playerImage, player, playerChain, 16.6666);
    EXPECT_EQ(csv.text(),
              "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,"
              "msInPresentAPI,msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,"
              "msBetweenDisplayChange,msUntilRenderStart,msGPUActive\r\n"
              "RobloxPlayerBeta.exe,4242,0x000001F2A8C40000,DXGI,1,0,0,0.01666660000000,0.21870000000000,"
              "16.66660000000000,0,Hardware: Independent Flip,9.99996000000000,24.99990000000000,16.66660000000000,"
              "0.04120000000000,6.66664000000000\r\n");
}

TEST(PresentMonV1, SteadySixtyFramesPerSecond) {
    kelva::testing::PresentMonCapture csv;
    // 3,600 frames of 16.67 ms fill 60,000 ms. All are equally long, so the 1% low equals the
    // average rate.
    csv.frames(3600, playerImage, player, playerChain, 1000.0 / 60);
    expectStats(measured(csv.text(), player), core::Stats{60, 60, 60});
}

TEST(PresentMonV1, StutterOnceASecond) {
    // Each second: one frame of 100 ms and 54 sharing the other 900 ms. The 33 slowest of
    // 3,300 frames are hitches, so the 1% low is 10 frames per second.
    kelva::testing::PresentMonCapture csv;
    // A round adds 55 frames and 100 + 900 = 1,000 ms, so sixty rounds make 3,300 frames in 60 s.
    for (int second = 0; second < 60; ++second) {
        csv.frame(playerImage, player, playerChain, 100);
        csv.frames(54, playerImage, player, playerChain, 900.0 / 54);
    }
    // The average is 3,300 / 60 = 55. There are 60 hitches, more than the 33 frames of the slowest
    // 1%, so no ordinary frame enters the low and it is 1000 / 100 = 10.
    expectStats(measured(csv.text(), player), core::Stats{55, 10, 60});
}

TEST(PresentMonV1, TheBusierOfTwoSwapChainsIsMeasured) {
    // An overlay presenting twice a second beside the game's chain, rows interleaved.
    kelva::testing::PresentMonCapture csv;
    for (int i = 0; i < 6000; ++i) {
        csv.frame(playerImage, player, playerChain, 10);
        // One overlay row follows every 50 game rows, 120 in total. 120 x 500 ms is also 60,000 ms
        // and more than 100 frames, so the overlay is a full candidate and loses only by being
        // less active.
        if (i % 50 == 49) csv.frame(playerImage, player, 0x000001F2A8C51230, 500);
    }
    expectStats(measured(csv.text(), player), core::Stats{100, 100, 60});
}

TEST(PresentMonV1, RowsOfAnotherProcess) {
    kelva::testing::PresentMonCapture csv;
    for (int i = 0; i < 6000; ++i) {
        csv.frame(playerImage, player, playerChain, 10);
        // This gives 600 rows of 100 ms, again 60,000 ms. The other process is thus a complete
        // candidate too, and with pid 0 the choice really falls between two streams.
        if (i % 10 == 0) csv.frame("dwm.exe", 1184, 0x0000022B11D30000, 100);
    }
    // Recorded for the Player, they make the capture unusable; for any process, the
    // Player's busier chain is chosen.
    kelva::player::TextSource source(csv.text());
    // A single row of another process is enough to refuse the capture; here one already stands
    // second among the rows.
    EXPECT_EQ(kelva::player::measurePlayer(source, player).error().message, unexpected);
    // measured() builds a new source, because the one above has already been read from.
    expectStats(measured(csv.text(), 0), core::Stats{100, 100, 60});
}

}  // namespace
