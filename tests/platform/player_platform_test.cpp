// The Player-services facilities of the real platform: natively on Linux (the /proc scan,
// GIO's handlers in the temporary XDG world of main.cpp, posix_spawn), and the Windows
// implementation under Wine (Toolhelp, the registry through Wine's reg, CommandLineToArgvW,
// ShellExecuteW, CreateProcessW with a job object), with fake tools on a temporary PATH.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <variant>

#include "player/detection.hpp"
#include "player/presentmon.hpp"
#include "tests/platform/world.hpp"
#include "tests/unit/support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

using namespace kelva;
using namespace std::chrono_literals;
using namespace kelva::testing;
using Ending = platform::ChildResult::Ending;

platform::Platform& os() { return platform::systemPlatform(); }

// Sets an environment variable of this process (and so of its children) for one test.
class ScopedVariable {
public:
    ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        old_ = get(name_);
        set(name_, value);
    }
    ~ScopedVariable() { set(name_, old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
#ifdef _WIN32
    static std::wstring w(const std::string& text) { return core::pathFromUtf8(text).wstring(); }
    static std::optional<std::string> get(const std::string& name) {
        wchar_t buffer[32768];
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(w(name).c_str(), buffer, 32768);
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return core::utf8(core::Path(std::wstring(buffer, n)));
    }
    static void set(const std::string& name, const std::optional<std::string>& value) {
        SetEnvironmentVariableW(w(name).c_str(), value ? w(*value).c_str() : nullptr);
    }
#else
    static std::optional<std::string> get(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void set(const std::string& name, const std::optional<std::string>& value) {
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
#endif
    std::string name_;
    std::optional<std::string> old_;
};

bool eventually(const std::function<bool()>& condition, std::chrono::seconds within = 20s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::vector<std::string> lines(const core::Path& file) {
    std::vector<std::string> out;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::optional<std::string> imageOf(std::uint32_t pid) {
    const auto snapshot = os().processes();
    for (const platform::ProcessEntry& entry : snapshot.value())
        if (entry.pid == pid) return entry.image;
    return std::nullopt;
}

bool listedAsPlayer(std::uint32_t pid) {
    const auto players = player::playerProcesses(os()).value();
    return std::find(players.begin(), players.end(), pid) != players.end();
}

#ifdef _WIN32
std::uint32_t ownID() { return GetCurrentProcessId(); }

core::Path here() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return core::Path(std::wstring(buffer, n)).parent_path();
}

// The test-only Windows program that plays the tools (fake_tool.cpp), copied as `name`.
core::Path fakeTool(const core::Path& folder, std::string_view name) {
    std::filesystem::create_directories(folder);
    const core::Path copy = folder / core::pathFromUtf8(name);
    std::filesystem::copy_file(here() / "kelva_fake_tool.exe", copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// A started process, ended when the test ends.
class Started {
public:
    explicit Started(const core::Path& program) {
        std::wstring line = L"\"" + program.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &info_)) {
            CloseHandle(info_.hThread);
        }
    }
    ~Started() { stop(); }
    std::uint32_t pid() const { return info_.dwProcessId; }
    void stop() {
        if (!info_.hProcess) return;
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hProcess);
        info_.hProcess = nullptr;
    }

private:
    PROCESS_INFORMATION info_{};
};

// Runs a command line (Wine's reg, for instance) and yields its exit status.
DWORD run(std::wstring line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        return 9999;
    }
    WaitForSingleObject(info.hProcess, 60000);
    DWORD code = 9999;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// A scheme of this test's own, so tests that share the Wine prefix never meet.
std::string ownScheme() {
    return "kelva-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

class RegisteredScheme {
public:
    explicit RegisteredScheme(std::string scheme) : scheme_(std::move(scheme)) {}
    ~RegisteredScheme() { run(L"reg.exe delete \"HKCR\\" + core::pathFromUtf8(scheme_).wstring() + L"\" /f"); }
    const std::string& name() const { return scheme_; }
    // Marks the key as a URL protocol, as installers do.
    DWORD markAsProtocol() const {
        return run(L"reg.exe add \"HKCR\\" + core::pathFromUtf8(scheme_).wstring() +
                   L"\" /v \"URL Protocol\" /d \"\" /f");
    }
    // `data` as reg reads it: in quotes, with \" for a quotation mark inside.
    DWORD setCommand(std::wstring type, std::wstring data) const {
        return run(L"reg.exe add \"HKCR\\" + core::pathFromUtf8(scheme_).wstring() +
                   L"\\shell\\open\\command\" /ve /t " + type + L" /d \"" + data + L"\" /f");
    }

private:
    std::string scheme_;
};
#else
std::uint32_t ownID() { return static_cast<std::uint32_t>(::getpid()); }

core::Path copyOf(const core::Path& program, const core::Path& folder, std::string_view name) {
    std::filesystem::create_directories(folder);
    const core::Path copy = folder / core::pathFromUtf8(name);
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

class Started {
public:
    Started(const core::Path& program, std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    }
    explicit Started(const core::Path& program) : Started(program, {program.string(), "60"}) {}
    ~Started() { stop(); }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

core::Path script(const core::Path& folder, std::string_view name, const std::string& body) {
    std::filesystem::create_directories(folder);
    const core::Path path = folder / core::pathFromUtf8(name);
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return path;
}

// A process that has ended counts as gone even while it waits to be reaped: the
// container's first process does not reap orphans.
bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
}
#endif

// --- The process snapshot -------------------------------------------------------------

TEST(Snapshot, ListsThisProcessUnderItsImageName) {
    auto image = imageOf(ownID());
    ASSERT_TRUE(image);
#ifdef _WIN32
    EXPECT_EQ(*image, "kelva_platform_tests.exe");
#else
    EXPECT_EQ(*image, "kelva_platform_tests");
#endif
}

TEST(Snapshot, APlayerProcessAppearsUnderItsName) {
    TempFolder folder;
#ifdef _WIN32
    ScopedVariable mode("KELVA_FAKE_MODE", "sleep");
    Started player(fakeTool(folder.path(), "RobloxPlayerBeta.exe"));
#else
    Started player(copyOf("/bin/sleep", folder.path(), "RobloxPlayerBeta.exe"));
#endif
    ASSERT_NE(player.pid(), 0u);
    ASSERT_TRUE(eventually([&] { return imageOf(player.pid()).has_value(); }));
    EXPECT_EQ(imageOf(player.pid()), "RobloxPlayerBeta.exe");
    EXPECT_TRUE(listedAsPlayer(player.pid()));
    const std::uint32_t pid = player.pid();
    player.stop();
    EXPECT_FALSE(listedAsPlayer(pid));
}

#ifndef _WIN32
TEST(Snapshot, AProgramRunThroughWineIsNamedByItsFirstArgument) {
    TempFolder folder;
    Started player(copyOf("/bin/sleep", folder.path(), "wine64-preloader"),
                   {"C:\\Program Files\\Roblox\\Versions\\version-1\\RobloxPlayerBeta.exe", "60"});
    Started other(copyOf("/bin/sleep", folder.path(), "wine"), {"Z:/tmp/Roblox/robloxplayerbeta.EXE", "60"});
    Started plain(copyOf("/bin/sleep", folder.path(), "sleepy"), {"RobloxPlayerBeta.exe", "60"});
    ASSERT_TRUE(eventually([&] { return imageOf(plain.pid()) == "sleepy"; }));
    EXPECT_EQ(imageOf(player.pid()), "RobloxPlayerBeta.exe");
    EXPECT_EQ(imageOf(other.pid()), "robloxplayerbeta.EXE");
    EXPECT_TRUE(listedAsPlayer(player.pid()));
    EXPECT_TRUE(listedAsPlayer(other.pid()));
    EXPECT_FALSE(listedAsPlayer(plain.pid()));  // the executable's own name wins
}
#endif

// --- The hidden child with a time limit -----------------------------------------------

#ifdef _WIN32
struct Child {
    TempFolder folder;
    core::Path program = fakeTool(folder.path() / "tool dir", "tool.exe");
    core::Path log = folder.path() / "log.txt";
    ScopedVariable logVariable{"KELVA_FAKE_LOG", core::utf8(log)};
    platform::ChildResult run(std::string mode, std::vector<std::string> arguments = {},
                              std::chrono::milliseconds limit = 60s) {
        ScopedVariable modeVariable("KELVA_FAKE_MODE", mode);
        return os().runHidden(program, arguments, limit);
    }
};
#else
struct Child {
    TempFolder folder;
    core::Path log = folder.path() / "log.txt";
    // The modes of the Windows fake, as shell commands.
    platform::ChildResult run(std::string mode, std::vector<std::string> arguments = {},
                              std::chrono::milliseconds limit = 60s) {
        const std::string logged = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + core::utf8(log) + "'\n";
        std::string body = logged;
        if (mode == "exit3") body += "exit 3";
        if (mode == "hang") body += "sleep 60 & echo $! > '" + core::utf8(folder.path() / "grandchild") + "'\nwait";
        if (mode == "streams") {
            body +=
                "set -- $(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\n"
                "printf 'handle %s\\n' \"$@\" >> '" +
                core::utf8(log) + "'";
        }
        return os().runHidden(script(folder.path() / "tool dir", "tool", body), arguments, limit);
    }
};
#endif

TEST(HiddenChild, ReportsHowItExited) {
    Child child;
    const platform::ChildResult three = child.run("exit3");
    EXPECT_EQ(three.ending, Ending::exited);
    EXPECT_EQ(three.exitCode, 3u);
    const platform::ChildResult zero = child.run("none");
    EXPECT_EQ(zero.ending, Ending::exited);
    EXPECT_EQ(zero.exitCode, 0u);
}

TEST(HiddenChild, ReceivesEveryArgumentExactly) {
    Child child;
    const std::vector<std::string> arguments{
        "plain",         "two words", "",          "say \"hi\"",
        "back\\slash\\", "trail\\\\", "tab\there", "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD",
        "%PATH%",        "$HOME"};
    const platform::ChildResult result = child.run("none", arguments);
    ASSERT_EQ(result.ending, Ending::exited) << result.error;
    EXPECT_EQ(lines(child.log), arguments);
}

TEST(HiddenChild, HasNoStandardStreams) {
    Child child;
    ASSERT_EQ(child.run("streams").ending, Ending::exited);
#ifdef _WIN32
    // NUL is a character device.
    EXPECT_EQ(lines(child.log), (std::vector<std::string>{"handle 2", "handle 2", "handle 2"}));
#else
    EXPECT_EQ(lines(child.log), (std::vector<std::string>{"handle /dev/null", "handle /dev/null", "handle /dev/null"}));
#endif
}

TEST(HiddenChild, IsKilledWithWhatItStartedAtTheLimit) {
    Child child;
    const auto start = std::chrono::steady_clock::now();
    const platform::ChildResult result = child.run("hang", {}, 1500ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.ending, Ending::killed);
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 10s);
#ifndef _WIN32
    const std::string grandchild = readBytes(child.folder.path() / "grandchild");
    ASSERT_FALSE(grandchild.empty());
    EXPECT_TRUE(eventually([&] { return gone(std::stoi(grandchild)); }, 5s)) << "the tool's own child survived";
#endif
}

#ifndef _WIN32
// A program started with child signals ignored never gets to read its children's exit
// status: the system reaps them. Such a run must not pass for a successful one.
TEST(HiddenChild, WhoseExitStatusIsLostIsNoSuccess) {
    Child child;
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    const platform::ChildResult zero = child.run("none");
    const platform::ChildResult three = child.run("exit3");
    ::sigaction(SIGCHLD, &previous, nullptr);
    for (const platform::ChildResult& result : {zero, three}) {
        EXPECT_EQ(result.ending, Ending::unknown);
        EXPECT_NE(result.error.find("No child processes"), std::string::npos) << result.error;
    }
    EXPECT_EQ(lines(child.log).size(), 0u);  // neither was given an argument, yet both ran
    EXPECT_TRUE(std::filesystem::exists(child.log));
}
#endif

TEST(HiddenChild, ThatCannotStartSaysWhy) {
    TempFolder folder;
    const platform::ChildResult result = os().runHidden(folder.path() / "missing.exe", {}, 10s);
    EXPECT_EQ(result.ending, Ending::notStarted);
    EXPECT_NE(result.error.find("missing.exe"), std::string::npos) << result.error;
}

// --- The search of PATH, the temporary folder, reading in pieces ----------------------

TEST(PathSearch, CountsOnlyAbsoluteEntries) {
    TempFolder folder;
    const core::Path here = folder.path() / "current";
    const auto install = [](const core::Path& at) {
#ifdef _WIN32
        return fakeTool(at, "PresentMon.exe");
#else
        return script(at, "PresentMon.exe", "exit 0");
#endif
    };
    install(here);
    install(here / "relative");
    const core::Path found = install(folder.path() / "abso;lute");
    std::filesystem::create_directories(folder.path() / "folder" / "PresentMon.exe");
    const core::Path previous = std::filesystem::current_path();
    std::filesystem::current_path(here);
#ifdef _WIN32
    const char separator = ';';
    std::string absolute = "\"";  // an entry with a semicolon is quoted
    absolute.append(core::utf8(found.parent_path())).push_back('"');
#else
    const char separator = ':';
    std::filesystem::create_directories(folder.path() / "plain");
    writeBytes(folder.path() / "plain" / "PresentMon.exe", "not executable");
    const std::string absolute = core::utf8(folder.path() / "plain") + ":" + core::utf8(found.parent_path());
#endif
    const std::string relative = std::string(".") + separator + "relative" + separator + separator + "relative/";
    {
        ScopedVariable path("PATH", relative);
        EXPECT_EQ(os().findOnPath("PresentMon.exe"), std::nullopt);
        EXPECT_EQ(player::presentMon(os()), core::Path());
    }
    {
        ScopedVariable path("PATH", relative + separator + core::utf8(folder.path() / "folder") + separator + absolute);
        EXPECT_EQ(os().findOnPath("PresentMon.exe"), found);
        EXPECT_EQ(player::presentMon(os()), found);
    }
    {
        ScopedVariable path("PATH", std::nullopt);
        EXPECT_EQ(os().findOnPath("PresentMon.exe"), std::nullopt);
    }
    std::filesystem::current_path(previous);
}

TEST(ScratchFolder, IsNewInTheTemporaryFolderAndRemovedWithItsContent) {
    TempFolder folder;
    const core::Path temp = folder.path() / "temp space";
    std::filesystem::create_directories(temp);
#ifdef _WIN32
    ScopedVariable variable("TMP", core::utf8(temp));
#else
    ScopedVariable variable("TMPDIR", core::utf8(temp));
#endif
    auto first = os().createTemporaryFolder("kelvadrome-");
    auto second = os().createTemporaryFolder("kelvadrome-");
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::filesystem::equivalent(first->parent_path(), temp));
    EXPECT_TRUE(core::utf8(first->filename()).starts_with("kelvadrome-"));
    std::filesystem::create_directories(*first / "a" / "b");
    writeBytes(*first / "a" / "b" / "frames.csv", "x");
    writeBytes(*first / "frames.csv", "y");
    ASSERT_TRUE(os().removeTree(*first));
    ASSERT_TRUE(os().removeTree(*second));
    EXPECT_TRUE(folderNames(temp).empty());
    EXPECT_TRUE(os().removeTree(*first));  // already gone
}

// Sets when a folder last changed.
void ageFolder(const core::Path& folder, std::chrono::seconds age) {
#ifdef _WIN32
    // The C runtime's time setting does not reach folders; the handle of one does.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
                           std::chrono::system_clock::now().time_since_epoch() - age)
                           .count() +
                       116444736000000000LL;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
#else
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - age);
#endif
}

TEST(ScratchFolder, EarlierCapturesFoldersAreListedWithTheirAge) {
    TempFolder folder;
    const core::Path temp = folder.path() / "temp space";
#ifdef _WIN32
    ScopedVariable variable("TMP", core::utf8(temp));
#else
    ScopedVariable variable("TMPDIR", core::utf8(temp));
#endif
    std::filesystem::create_directories(temp / "kelvadrome-old");
    std::filesystem::create_directories(temp / "kelvadrome-new");
    std::filesystem::create_directories(temp / "other-old");
    writeBytes(temp / "kelvadrome-file", "x");
    ageFolder(temp / "kelvadrome-old", 120s);
    ageFolder(temp / "other-old", 120s);
#ifndef _WIN32
    std::filesystem::create_directory_symlink(temp / "other-old", temp / "kelvadrome-link");
#endif
    auto found = os().temporaryFolders("kelvadrome-");
    ASSERT_TRUE(found) << found.error().message;
    std::map<std::string, std::chrono::seconds> ages;
    const auto now = std::chrono::system_clock::now();
    for (const platform::TemporaryFolder& entry : *found) {
        EXPECT_TRUE(std::filesystem::equivalent(entry.path.parent_path(), temp));
        ages[core::utf8(entry.path.filename())] =
            std::chrono::duration_cast<std::chrono::seconds>(now - entry.modified);
    }
    ASSERT_EQ(ages.size(), 2u);
    EXPECT_LT(std::chrono::abs(ages.at("kelvadrome-old") - 120s), 5s);
    EXPECT_LT(std::chrono::abs(ages.at("kelvadrome-new")), 5s);
}

TEST(ReadingInPieces, YieldsTheBytesAndThenTheEnd) {
    TempFolder folder;
    const std::string bytes = std::string(100000, 'a') + "\r\n\0end";
    writeBytes(folder.path() / "frames.csv", bytes);
    auto file = os().openForReading(folder.path() / "frames.csv");
    ASSERT_TRUE(file) << file.error().message;
    std::string got;
    char buffer[4096];
    for (;;) {
        auto n = os().readSome(*file, buffer);
        ASSERT_TRUE(n) << n.error().message;
        if (*n == 0) break;
        got.append(buffer, *n);
    }
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(os().close(*file));
    EXPECT_TRUE(os().openForReading(folder.path() / "absent.csv").error().notFound);
}

// --- The capture with fake tools on a temporary PATH ----------------------------------

[[maybe_unused]] std::string frames(int rows, std::string_view pid) {
    std::string text = "Application,ProcessID,SwapChainAddress,MsBetweenPresents\r\n";
    for (int i = 0; i < rows; ++i) text += "RobloxPlayerBeta.exe," + std::string(pid) + ",0x1,10\r\n";
    return text;
}

struct ToolCase {
    std::string mode;
    std::variant<core::Stats, std::string> expected;
};

class RealCapture : public ::testing::TestWithParam<ToolCase> {};

TEST_P(RealCapture, EndsAsTheToolDid) {
    TempFolder folder;
    const core::Path bin = folder.path() / "bin";
    const core::Path temp = folder.path() / "temp space";
    const core::Path log = folder.path() / "arguments.txt";
    std::filesystem::create_directories(temp);
    const std::string& mode = GetParam().mode;
#ifdef _WIN32
    fakeTool(bin, "PresentMon.exe");
    ScopedVariable tempVariable("TMP", core::utf8(temp));
    ScopedVariable modeVariable("KELVA_FAKE_MODE", mode);
    ScopedVariable logVariable("KELVA_FAKE_LOG", core::utf8(log));
    const auto limit = mode == "hang" ? 4s : 60s;
#else
    writeBytes(folder.path() / "short.csv", frames(3000, "4242"));
    writeBytes(folder.path() / "good.csv", frames(6000, "4242"));
    // PATH names only the tool's folder while it runs.
    std::string body = "PATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + core::utf8(log) +
                       "'\n" + "out=; while [ $# -gt 1 ]; do [ \"$1\" = --output_file ] && out=$2; shift; done\n";
    if (mode == "fail") body += "sleep 1; exit 1";
    if (mode == "hang") body += "sleep 60";
    if (mode == "empty") body += ": > \"$out\"";
    if (mode == "short") body += "cp '" + core::utf8(folder.path() / "short.csv") + "' \"$out\"";
    if (mode == "csv") body += "cp '" + core::utf8(folder.path() / "good.csv") + "' \"$out\"";
    script(bin, "PresentMon.exe", body);
    ScopedVariable tempVariable("TMPDIR", core::utf8(temp));
    const auto limit = mode == "hang" ? 1500ms : 60000ms;
#endif
    ScopedVariable path("PATH", core::utf8(bin));

    const auto start = std::chrono::steady_clock::now();
    const auto result = player::capture(os(), 4242, limit);
    const auto took = std::chrono::steady_clock::now() - start;
    expectOutcome(result, GetParam().expected);
    EXPECT_LT(took, limit + 10s);
    EXPECT_TRUE(folderNames(temp).empty()) << "the temporary capture folder is left behind";

    const std::vector<std::string> arguments = lines(log);
    ASSERT_EQ(arguments.size(), 15u);
    EXPECT_EQ(
        std::vector<std::string>(arguments.begin(), arguments.end() - 1),
        (std::vector<std::string>{"--process_id", "4242", "--session_name", "Kelvadrome", "--stop_existing_session",
                                  "--v1_metrics", "--delay", "5", "--timed", "60", "--terminate_after_timed",
                                  "--terminate_on_proc_exit", "--no_track_input", "--output_file"}));
    const core::Path output = core::pathFromUtf8(arguments.back());
    EXPECT_EQ(output.filename(), "frames.csv");
    EXPECT_TRUE(core::utf8(output.parent_path().filename()).starts_with("kelvadrome-"));
    EXPECT_TRUE(std::filesystem::equivalent(output.parent_path().parent_path(), temp));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RealCapture,
    ::testing::Values(
        ToolCase{"fail", "Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open."},
        ToolCase{"hang", "PresentMon timed out. No sample saved."}, ToolCase{"none", "PresentMon produced no frames."},
        ToolCase{"empty", "No capture data."},
        ToolCase{"short", "Incomplete 60-second capture. Keep Roblox running in the foreground and try again."},
        ToolCase{"csv", core::Stats{100, 100, 60}}),
    [](const auto& tested) { return tested.param.mode; });

TEST(RealCapture, FirstSweepsWhatEarlierCapturesLeftBehind) {
    TempFolder folder;
    const core::Path bin = folder.path() / "bin";
    const core::Path temp = folder.path() / "temp";
    const std::string stale = "kelvadrome-0123456789abcdef", running = "kelvadrome-fedcba9876543210";
    for (const std::string& name : {stale, running, std::string("kelvadrome-notes")}) {
        std::filesystem::create_directories(temp / name);
        writeBytes(temp / name / "frames.csv", "x");
    }
    ageFolder(temp / stale, 91s);
    ageFolder(temp / "kelvadrome-notes", 3600s);
#ifdef _WIN32
    fakeTool(bin, "PresentMon.exe");
    ScopedVariable tempVariable("TMP", core::utf8(temp));
    ScopedVariable modeVariable("KELVA_FAKE_MODE", "fail");
#else
    script(bin, "PresentMon.exe", "exit 1");
    ScopedVariable tempVariable("TMPDIR", core::utf8(temp));
#endif
    ScopedVariable path("PATH", core::utf8(bin));
    EXPECT_EQ(player::capture(os(), 4242, 60s).error().message,
              "Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.");
    EXPECT_EQ(folderNames(temp), (std::vector<std::string>{"kelvadrome-fedcba9876543210", "kelvadrome-notes"}));
}

TEST(RealCapture, WithoutTheToolOnPathNothingIsCreated) {
    TempFolder folder;
    ScopedVariable path("PATH", core::utf8(folder.path()));
#ifdef _WIN32
    ScopedVariable temp("TMP", core::utf8(folder.path()));
#else
    ScopedVariable temp("TMPDIR", core::utf8(folder.path()));
#endif
    EXPECT_EQ(player::capture(os(), 1, 10s).error().message,
              "Install PresentMon Console as PresentMon.exe on PATH, then reopen Kelvadrome.");
    EXPECT_TRUE(folderNames(folder.path()).empty());
}

// --- The protocol registration, command lines and the shell ---------------------------

#ifdef _WIN32
TEST(Registry, TheCommandIsTheDefaultValueAsStored) {
    RegisteredScheme scheme(ownScheme());
    EXPECT_FALSE(os().protocolCommand(scheme.name()));
    ASSERT_EQ(scheme.setCommand(L"REG_SZ", L"\\\"C:\\Roblox\\Versions\\version-1\\RobloxPlayerBeta.exe\\\" %1"), 0u);
    EXPECT_EQ(os().protocolCommand(scheme.name()).value_or("?"),
              "\"C:\\Roblox\\Versions\\version-1\\RobloxPlayerBeta.exe\" %1");
    ASSERT_EQ(scheme.setCommand(L"REG_EXPAND_SZ", L"%LOCALAPPDATA%\\Roblox\\RobloxPlayerLauncher.exe"), 0u);
    EXPECT_EQ(os().protocolCommand(scheme.name()).value_or("?"), "%LOCALAPPDATA%\\Roblox\\RobloxPlayerLauncher.exe");
    ASSERT_EQ(scheme.setCommand(L"REG_SZ", L"C:\\\x017Elu\x0165ou\x010Dk\x00FD\\RobloxPlayerBeta.exe"), 0u);
    EXPECT_EQ(os().protocolCommand(scheme.name()).value_or("?"),
              "C:\\\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\\RobloxPlayerBeta.exe");
    ASSERT_EQ(scheme.setCommand(L"REG_DWORD", L"7"), 0u);
    auto notText = os().protocolCommand(scheme.name());
    ASSERT_FALSE(notText);
    EXPECT_NE(notText.error().message.find("not a string"), std::string::npos) << notText.error().message;
}

TEST(CommandLines, AreSplitAsCommandLineToArgvW) {
    const struct {
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"\"C:\\Program Files\\Roblox\\RobloxPlayerLauncher.exe\" --app %1",
         {"C:\\Program Files\\Roblox\\RobloxPlayerLauncher.exe", "--app", "%1"}},
        {"C:\\Roblox\\RobloxPlayerBeta.exe", {"C:\\Roblox\\RobloxPlayerBeta.exe"}},
        {"a \"b c\"d  e", {"a", "b cd", "e"}},
        {"x a\\\\\\\"b c\\\\\"d e\"", {"x", "a\\\"b", "c\\d e"}},
        {"x \"\" y", {"x", "", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(os().splitCommandLine(c.line).value(), c.arguments) << c.line;
    // An empty line names this program, as CommandLineToArgvW does.
    const auto own = os().splitCommandLine("").value();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(
        player::samePathName(core::utf8(core::Path(core::pathFromUtf8(own[0])).filename()), "kelva_platform_tests.exe"))
        << own[0];
}

TEST(Shell, OpensARegisteredProtocolWithItsHandler) {
    TempFolder folder;
    const core::Path handler = fakeTool(folder.path() / "handler dir", "handler.exe");
    const core::Path log = folder.path() / "opened.txt";
    ScopedVariable logVariable("KELVA_FAKE_LOG", core::utf8(log));
    ScopedVariable modeVariable("KELVA_FAKE_MODE", "none");
    RegisteredScheme scheme(ownScheme());
    ASSERT_EQ(scheme.markAsProtocol(), 0u);
    ASSERT_EQ(scheme.setCommand(L"REG_SZ", L"\\\"" + handler.wstring() + L"\\\" \\\"%1\\\""), 0u);
    const std::string address = scheme.name() + ":placeId=1818";
    const auto opened = os().openAddress(address);
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_TRUE(eventually([&] { return !lines(log).empty(); }));
    EXPECT_EQ(lines(log), std::vector<std::string>{address});
}

TEST(Shell, AnUnknownProtocolIsTheShellsError) {
    auto opened = os().openAddress(ownScheme() + "-none:x");
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().message.empty());
}
#else
TEST(DesktopHandlers, TheRobloxCommandIsTheDefaultHandlersCommandLine) {
    const std::string expected = "\"" + core::utf8(world().versionFolder() / "RobloxPlayerBeta.exe") + "\" %u";
    EXPECT_EQ(os().protocolCommand("roblox").value_or("?"), expected);
    EXPECT_EQ(os().splitCommandLine(expected).value(),
              (std::vector<std::string>{core::utf8(world().versionFolder() / "RobloxPlayerBeta.exe"), "%u"}));
}

TEST(DesktopHandlers, AnUnhandledSchemeIsAnError) {
    auto command = os().protocolCommand("kelva-unhandled");
    ASSERT_FALSE(command);
    EXPECT_FALSE(command.error().message.empty());
}

TEST(DesktopHandlers, TheEntrysQuotingRulesSplitItsCommandLine) {
    auto command = os().protocolCommand("kelva-quoting");
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(
        os().splitCommandLine(*command).value(),
        (std::vector<std::string>{core::utf8(world().quotingExecutable()), "--flag", "a b", "dollar $HOME", "%u"}));
}

TEST(CommandLines, AreSplitByTheDesktopEntryRules) {
    const struct {
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"/opt/roblox/RobloxPlayerBeta.exe %u", {"/opt/roblox/RobloxPlayerBeta.exe", "%u"}},
        {"\"/opt/with space/RobloxPlayerLauncher.exe\" --app %u",
         {"/opt/with space/RobloxPlayerLauncher.exe", "--app", "%u"}},
        {"a \"b \\\"c\\\" \\\\ \\$ \\`\"", {"a", "b \"c\" \\ $ `"}},
        {"  a   b  ", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(os().splitCommandLine(c.line).value(), c.arguments) << c.line;
    EXPECT_FALSE(os().splitCommandLine(""));
    EXPECT_FALSE(os().splitCommandLine("\"unclosed"));
}

TEST(Shell, OpensAddressesWithTheirHandlerNeverABrowser) {
    std::filesystem::remove(world().opened());
    ASSERT_TRUE(os().openAddress("https://www.roblox.com/download"));
    ASSERT_TRUE(eventually([&] { return lines(world().opened()).size() == 1; }));
    ASSERT_TRUE(os().openAddress("kelva-test://place?id=1&x=%20y"));
    ASSERT_TRUE(eventually([&] { return lines(world().opened()).size() == 2; }));
    const auto opened = lines(world().opened());
    EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()),
              (std::set<std::string>{"https://www.roblox.com/download", "kelva-test://place?id=1&x=%20y"}));
}

TEST(Shell, AnUnhandledAddressIsTheShellsError) {
    auto opened = os().openAddress("kelva-unhandled://x");
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().message.empty());
}

TEST(Detection, FindsTheRegisteredPlayerAndItsProcess) {
    TempFolder data;
    const state::Store stored{&os(), data.path()};
    ScopedVariable local("LOCALAPPDATA", core::utf8(world().local()));
    ScopedVariable files("ProgramFiles", std::nullopt);
    ScopedVariable files86("ProgramFiles(x86)", std::nullopt);
    core::Player player = player::detect(stored);
    EXPECT_EQ(player.Build, "version-0123abc");
    EXPECT_EQ(player.dir, world().versionFolder());
    EXPECT_FALSE(player.External);

    Started running(copyOf("/bin/sleep", data.path() / "bin", "RobloxPlayerBeta.exe"));
    ASSERT_TRUE(eventually([&] { return listedAsPlayer(running.pid()); }));
    player = player::detect(stored);
    EXPECT_TRUE(player.Running);
    EXPECT_FALSE(player.Uncertain);

    std::filesystem::create_directories(player.file().parent_path());
    writeBytes(player.file(), "{}");
    EXPECT_TRUE(player::detect(stored).External);
    std::filesystem::remove_all(player.file().parent_path());

    ScopedVariable elsewhere("LOCALAPPDATA", core::utf8(data.path()));
    EXPECT_EQ(player::detect(stored).Build, "");
}
#endif

}  // namespace
