// The real platform of the system the tests were built for: Linux natively, Windows
// under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/unit/support.hpp"

#ifdef _WIN32
#include <thread>

#include "platform/windows/held_files.hpp"
#include "platform/windows/processes.hpp"
#endif

namespace {

using namespace kelva;
using namespace kelva::testing;

// The tests run the real system platform against temporary folders, the random source, the clock
// and the environment. File tests make their own TempFolder, act through os() and check the result
// with the standard library or the test helpers, so the platform is not its own witness there. The
// Windows section adds the retrying of files held by others and the reading of a child's exit
// status; the other section covers the environment fallbacks. Results carry either a value or an
// error, and a missing file is marked by notFound.
platform::Platform& os() { return platform::systemPlatform(); }

TEST(PlatformFiles, MissingFileIsReportedWithItsPath) {
    TempFolder folder;
    auto read = os().readFile(folder.path() / "absent.json");
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().notFound);
    EXPECT_NE(read.error().message.find("absent.json"), std::string::npos) << read.error().message;
}

TEST(PlatformFiles, ReadsExactBytesOfNonAsciiNames) {
    TempFolder folder;
    const core::Path file = folder.path() / core::pathFromUtf8("žluťoučký \u00e9t\u00e9.json");
    // The length is given because the text holds a zero byte, where a plain C string would end: a,
    // NUL, b, CR, LF and 0xFF make 6. The CR LF pair would also show any text-mode translation.
    const std::string bytes("a\0b\r\n\xff", 6);
    writeBytes(file, bytes);
    EXPECT_EQ(os().readFile(file).value_or("?"), bytes);
    EXPECT_EQ(core::utf8(file.filename()), "žluťoučký \u00e9t\u00e9.json");
}

TEST(PlatformFiles, FileKinds) {
    TempFolder folder;
    writeBytes(folder.path() / "file", "x");
    // The second argument says whether links are followed: for the link below, false gives symlink
    // and true gives the kind of its target.
    EXPECT_EQ(os().fileKind(folder.path() / "file", true).value(), platform::FileKind::regular);
    EXPECT_EQ(os().fileKind(folder.path(), false).value(), platform::FileKind::directory);
    EXPECT_TRUE(os().fileKind(folder.path() / "none", false).error().notFound);

    std::error_code failed;
    // The error_code overload does not throw on a refusal, so the test can skip the link checks
    // after the plain ones have run.
    std::filesystem::create_symlink(folder.path() / "file", folder.path() / "link", failed);
    if (failed) GTEST_SKIP() << "symbolic links need rights this system does not give: " << failed.message();
    EXPECT_EQ(os().fileKind(folder.path() / "link", false).value(), platform::FileKind::symlink);
    EXPECT_EQ(os().fileKind(folder.path() / "link", true).value(), platform::FileKind::regular);
}

TEST(PlatformFiles, CreatesNestedFoldersAndAcceptsExistingOnes) {
    TempFolder folder;
    const core::Path nested = folder.path() / "a" / "b" / "c";
    ASSERT_TRUE(os().createFolders(nested, true));
    // The second call finds the whole path in place and must succeed as well.
    ASSERT_TRUE(os().createFolders(nested, true));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
#ifndef _WIN32
    // With true as the second argument the folder is open to its owner alone, mode 0700.
    EXPECT_EQ(std::filesystem::status(nested).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
    writeBytes(folder.path() / "plain", "x");
    // An existing file is not accepted as the folder itself, nor as a parent of one.
    EXPECT_FALSE(os().createFolders(folder.path() / "plain", true));
    EXPECT_FALSE(os().createFolders(folder.path() / "plain" / "below", true));
}

TEST(PlatformFiles, TemporaryFilesAreNewAndCarryThePrefix) {
    TempFolder folder;
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        auto file = os().createTemporaryFile(folder.path(), ".kelva-");
        ASSERT_TRUE(file) << file.error().message;
        // Written, flushed and closed before the file is read back by its path.
        ASSERT_TRUE(os().writeAll(*file, "bytes"));
        ASSERT_TRUE(os().flushToDisk(*file));
        ASSERT_TRUE(os().close(*file));
        EXPECT_TRUE(core::utf8(file->path.filename()).starts_with(".kelva-"));
        EXPECT_EQ(readBytes(file->path), "bytes");
        names.insert(core::utf8(file->path.filename()));
    }
    // The set drops duplicates, so five entries mean five different names.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_FALSE(os().createTemporaryFile(folder.path() / "missing", ".kelva-"));
}

TEST(PlatformFiles, ReplaceOverwritesAnExistingTarget) {
    TempFolder folder;
    writeBytes(folder.path() / "new", "new");
    writeBytes(folder.path() / "target", "old");
    ASSERT_TRUE(os().replaceFile(folder.path() / "new", folder.path() / "target"));
    EXPECT_EQ(readBytes(folder.path() / "target"), "new");
    // The replacement is a move: the source name is gone, which is why the second replace below
    // fails.
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"target"});
    EXPECT_FALSE(os().replaceFile(folder.path() / "new", folder.path() / "target"));
}

#ifdef _WIN32
// A move that meets a file held by a scanner: it fails with `held` for `failures`
// attempts, then works.
TEST(HeldFiles, AreTriedAgainForAboutTwoHundredMilliseconds) {
    using namespace std::chrono_literals;
    // For the two held codes the attempts are failures + 1, capped at 5: 2 failures give 3
    // attempts, 4 give 5, and 100 also stop at 5 with the held code returned. Any other code, such
    // as ERROR_PATH_NOT_FOUND here, is returned after one attempt.
    const struct {
        const char* what;
        DWORD held;
        int failures;
        DWORD expected;
        int attempts;
    } cases[] = {
        {"free at once", ERROR_SHARING_VIOLATION, 0, ERROR_SUCCESS, 1},
        {"shared for a moment", ERROR_SHARING_VIOLATION, 2, ERROR_SUCCESS, 3},
        {"locked for a moment", ERROR_ACCESS_DENIED, 4, ERROR_SUCCESS, 5},
        {"held too long", ERROR_SHARING_VIOLATION, 100, ERROR_SHARING_VIOLATION, 5},
        {"denied for good", ERROR_ACCESS_DENIED, 100, ERROR_ACCESS_DENIED, 5},
        {"another failure", ERROR_PATH_NOT_FOUND, 100, ERROR_PATH_NOT_FOUND, 1},
    };
    for (const auto& c : cases) {
        int attempts = 0;
        std::chrono::milliseconds paused{0};
        // The first callable is the attempt and the second the pause. The pause only adds up the
        // time asked for, so the test does not wait.
        const DWORD code = platform::retryWhileHeld([&] { return ++attempts <= c.failures ? c.held : ERROR_SUCCESS; },
                                                    [&](std::chrono::milliseconds pause) { paused += pause; });
        EXPECT_EQ(code, c.expected) << c.what;
        EXPECT_EQ(attempts, c.attempts) << c.what;
        // Pauses fall between attempts, so 5 attempts have 4 pauses of 50 ms, 200 ms in all.
        EXPECT_EQ(paused, (c.attempts - 1) * 50ms) << c.what;
        EXPECT_LE(paused, 200ms) << c.what;
    }
}

TEST(HeldFiles, AReplacedFileHeldForAMomentIsReplacedAll) {
    TempFolder folder;
    const core::Path target = folder.path() / "state.json";
    writeBytes(target, "old");
    writeBytes(folder.path() / "new", "new");
    // Held as a scanner holds it: open, without letting anyone delete or rename it.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Holding for 60 ms outlasts one 50 ms pause but ends well within the 200 ms the retries can
    // take.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        CloseHandle(held);
    });
    const auto replaced = os().replaceFile(folder.path() / "new", target);
    // Joined before the assertion, which returns from the test on failure; destroying a thread
    // that is still joinable would terminate the program.
    release.join();
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(readBytes(target), "new");
}

// A null handle has no exit status to read. The ending must then be unknown, with an error naming
// the step and the program.
TEST(ChildEnding, AnExitStatusThatCannotBeReadIsNoSuccess) {
    const platform::ChildResult ending = platform::endingOf(nullptr, "PresentMon.exe");
    EXPECT_EQ(ending.ending, platform::ChildResult::Ending::unknown);
    EXPECT_TRUE(ending.error.starts_with("wait PresentMon.exe: ")) << ending.error;
}
#endif

TEST(PlatformFiles, RemoveReportsAMissingFile) {
    TempFolder folder;
    writeBytes(folder.path() / "file", "x");
    EXPECT_TRUE(os().removeFile(folder.path() / "file"));
    // The first removal took the file away, so the same call now meets a missing one.
    EXPECT_TRUE(os().removeFile(folder.path() / "file").error().notFound);
}

TEST(PlatformRandom, FillsEveryByteDifferentlyEachTime) {
    // Both buffers start as zeros, so a source that filled neither would leave them equal. Two
    // random 32-byte values match by chance once in 2^256.
    std::array<std::byte, 32> first{}, second{};
    ASSERT_TRUE(os().randomBytes(first));
    ASSERT_TRUE(os().randomBytes(second));
    EXPECT_NE(first, second);
}

TEST(PlatformClock, LocalTimeAgreesWithItsOffset) {
    const auto now = std::chrono::system_clock::now();
    const platform::LocalTime local = os().localTime(now);
    const std::chrono::sys_days day{std::chrono::year(local.year) / local.month / local.day};
    // Taking the offset off the local time gives UTC: 14:30 at +120 minutes is 14 h + (30 - 120)
    // min = 12:30. As durations, the parts may go below zero and carry into the previous day.
    const auto asUtc = day + std::chrono::hours(local.hour) + std::chrono::minutes(local.minute - local.offsetMinutes) +
                       std::chrono::seconds(local.second);
    // LocalTime is compared to whole seconds, so the fraction of now is cut off first.
    EXPECT_EQ(asUtc, std::chrono::floor<std::chrono::seconds>(now));
    // UTC+14 is the largest offset in use.
    EXPECT_LE(std::abs(local.offsetMinutes), 14 * 60);
}

#ifndef _WIN32
// Restores an environment variable when the test ends.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copied, since the pointer from getenv may not survive the setenv below. An empty
        // optional means the variable was not set, which differs from set but empty.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlatformEnvironment, LocalAppDataFallsBackToTheDesktopDataFolder) {
    // HOME stays set for all three blocks, while the variables inside each block are put back at
    // its end, so no block sees another's values.
    ScopedVariable home("HOME", "/home/someone");
    {
        ScopedVariable local("LOCALAPPDATA", "/given");
        ScopedVariable data("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(os().environment("LOCALAPPDATA"), "/given");
    }
    {
        ScopedVariable local("LOCALAPPDATA", nullptr);
        ScopedVariable data("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(os().environment("LOCALAPPDATA"), "/xdg");
    }
    {
        ScopedVariable local("LOCALAPPDATA", nullptr);
        ScopedVariable data("XDG_DATA_HOME", nullptr);
        // With neither variable set, the path is built from HOME, the last of the three choices
        // after LOCALAPPDATA and XDG_DATA_HOME.
        EXPECT_EQ(os().environment("LOCALAPPDATA"), "/home/someone/.local/share");
        // The fallback belongs to LOCALAPPDATA; another unset name gives nullopt.
        EXPECT_EQ(os().environment("KELVA_SURELY_UNSET"), std::nullopt);
    }
}
#endif

}  // namespace
