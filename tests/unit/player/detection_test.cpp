// Player detection with a fake process snapshot, protocol registration and
// base folders over real folders; the probe `managed`; the graphics build check of `save`.
#include "player/detection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "app/application.hpp"
#include "core/json.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;
using namespace kelva::testing;

// The snapshot, the registration and the three base-folder variables are the test's;
// files are real.
class PlayerPlatform : public kelva::testing::ForwardingPlatform {
public:
    // The default is a successful snapshot with no processes, so a test that does not set it sees
    // a Player that is not running.
    core::Result<std::vector<platform::ProcessEntry>> snapshot = std::vector<platform::ProcessEntry>{};
    // No value means nothing is registered and the query fails. An empty string is a different
    // case: the query succeeds with an empty command.
    std::optional<std::string> command;
    // A missing key is an unset variable, and a key with an empty value is a variable set to
    // nothing. The transparent comparison lets environment() search with a string_view.
    std::map<std::string, std::string, std::less<>> bases;
    std::set<core::Path> unreadable;  // paths whose status or content cannot be read
    // Tests read this to prove that an action ran no detection, so it must count every query.
    int registrationQueries = 0;

    core::Result<std::vector<platform::ProcessEntry>> processes() override { return snapshot; }
    core::Result<std::string> protocolCommand(std::string_view scheme) override {
        // Counted before the checks below, so failed queries are included.
        ++registrationQueries;
        if (scheme != "roblox" || !command)
            return core::fail("open HKEY_CLASSES_ROOT\\roblox\\shell\\open\\command: missing");
        return *command;
    }
    std::optional<std::string> environment(std::string_view name) override {
        // These three names never reach the real environment, so folders on the machine running
        // the tests cannot influence the result.
        if (name != "LOCALAPPDATA" && name != "ProgramFiles" && name != "ProgramFiles(x86)") {
            return ForwardingPlatform::environment(name);
        }
        const auto found = bases.find(name);
        if (found == bases.end()) return std::nullopt;
        return found->second;
    }
    core::Result<platform::FileKind> fileKind(const core::Path& path, bool followLinks) override {
        // Only the exact path fails. Entries below a listed folder are still readable unless they
        // are listed too.
        if (unreadable.contains(path)) return core::fail("lstat " + core::utf8(path) + ": Permission denied");
        return ForwardingPlatform::fileKind(path, followLinks);
    }
    core::Result<std::string> readFile(const core::Path& path) override {
        if (unreadable.contains(path)) return core::fail("open " + core::utf8(path) + ": Permission denied");
        return ForwardingPlatform::readFile(path);
    }
};

// The letter case is mixed on purpose for the tests: the save tests offer the same build in lower
// case and expect it to be refused.
constexpr std::string_view build = "version-0a1B2c";

// A user's folders: a data folder, the three bases, and a Player installed the usual way.
struct World {
    // The order of these members matters: data is initialised from root's path and platform's
    // address, so both must be declared before it.
    TempFolder root;
    PlayerPlatform platform;
    state::Store data{&platform, root.path() / "Kelvadrome"};

    // The data folder must exist before a test writes a state or managed record into it, since
    // those helpers write straight to the path.
    World() { std::filesystem::create_directories(data.dir); }
    // The space in "App Data" means a command with this path can only be split correctly by
    // honouring its quotation marks.
    core::Path local() const { return root.path() / "App Data" / "Local"; }
    core::Path versions(const core::Path& base) const { return base / "Roblox" / "Versions"; }
    core::Path folder() const { return versions(local()) / core::pathFromUtf8(build); }

    // Returns the path of the new executable so that it can be passed directly to registerCommand.
    // Calling it again for the same folder adds a file and leaves the others, which is how a
    // launcher is placed beside the Player.
    core::Path install(const core::Path& at, std::string_view executable = "RobloxPlayerBeta.exe") const {
        std::filesystem::create_directories(at);
        writeBytes(at / core::pathFromUtf8(executable), "MZ");
        return at / core::pathFromUtf8(executable);
    }
    // The path is always quoted, and rest is appended as it stands, so it has to begin with its
    // own space. For a launcher this gives "<path>" %1.
    void registerCommand(const core::Path& executable, std::string_view rest = " %1") {
        platform.command = "\"" + core::utf8(executable) + "\"" + std::string(rest);
    }
    // The usual installation: the Player in LOCALAPPDATA, registered with its own path.
    void usual() {
        platform.bases["LOCALAPPDATA"] = core::utf8(local());
        registerCommand(install(folder()));
    }
};

// arrange starts from a World with empty bases and no command, and detected tells which of the two
// sets of expectations applies.
struct DetectCase {
    std::string name;
    std::function<void(World&)> arrange;
    bool detected;
};

std::string upper(std::string text) {
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII path bytes.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, FindsOnlyACompleteInstallation) {
    World world;
    GetParam().arrange(world);
    const core::Player player = player::detect(world.data);
    if (GetParam().detected) {
        EXPECT_EQ(player.Build, build);
        // Both sides are compared in normalised form, so a registered path with dot elements must
        // yield the same folder as a direct one.
        EXPECT_EQ(core::utf8(player.dir), core::utf8(world.folder().lexically_normal()));
        EXPECT_EQ(core::utf8(player.file()),
                  core::utf8(world.folder().lexically_normal() / "ClientSettings" / "ClientAppSettings.json"));
    } else {
        // A failed detection has to leave both fields empty, so no half-filled Player with a build
        // but no folder comes back.
        EXPECT_EQ(player.Build, "");
        EXPECT_TRUE(player.dir.empty());
    }
    // Holds for both outcomes because no arrangement here writes a settings file.
    EXPECT_FALSE(player.External);
}

// Most rejected cases change one thing about an otherwise acceptable installation, so a failure
// points to the rule that broke.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(DetectCase{"UsualInstallation", [](World& w) { w.usual(); }, true},
                      DetectCase{"NothingRegistered",
                                 [](World& w) {
                                     w.usual();
                                     // The Player is still on disk in a known base, yet without a
                                     // registration it is not looked for.
                                     w.platform.command.reset();
                                 },
                                 false},
                      DetectCase{"EmptyCommand",
                                 [](World& w) {
                                     w.usual();
                                     w.platform.command = "";
                                 },
                                 false},
                      DetectCase{"RelativeCommand",
                                 [](World& w) {
                                     w.usual();
                                     // The executable name is right, but without a folder there is
                                     // nothing to match against a base.
                                     w.platform.command = "RobloxPlayerBeta.exe %1";
                                 },
                                 false},
                      DetectCase{"QuotedLauncherWithArguments",
                                 [](World& w) {
                                     w.usual();
                                     // Registering the launcher is enough here because usual() has
                                     // already put the Player in the same folder. The quoted
                                     // argument after the path must not disturb reading the
                                     // executable.
                                     w.registerCommand(w.install(w.folder(), "RobloxPlayerLauncher.exe"),
                                                       " --app \"roblox-player:1+launchmode:play\" %1");
                                 },
                                 true},
                      DetectCase{"LauncherWithoutThePlayer",
                                 [](World& w) {
                                     // usual() is not called, so the launcher is the only file in
                                     // the folder.
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     w.registerCommand(w.install(w.folder(), "RobloxPlayerLauncher.exe"));
                                 },
                                 false},
                      DetectCase{"ExecutableNameInOtherLetterCase",
                                 [](World& w) {
                                     w.usual();
                                     // On a case-sensitive file system this adds a second file
                                     // beside the first; on others it rewrites the same one. The
                                     // name has to be accepted either way.
                                     w.registerCommand(w.install(w.folder(), "robloxplayerbeta.EXE"));
                                 },
                                 true},
                      DetectCase{"OtherExecutable",
                                 [](World& w) {
                                     w.usual();
                                     // The Player lies in the same folder, so the refusal comes
                                     // from the registered executable's name alone.
                                     w.registerCommand(w.install(w.folder(), "Roblox.exe"));
                                 },
                                 false},
                      DetectCase{"RegisteredExecutableMissing",
                                 [](World& w) {
                                     w.usual();
                                     // The command keeps pointing at the removed file, as it would
                                     // after an incomplete uninstall.
                                     std::filesystem::remove(w.folder() / "RobloxPlayerBeta.exe");
                                 },
                                 false},
                      DetectCase{"RegisteredExecutableIsAFolder",
                                 [](World& w) {
                                     w.usual();
                                     std::filesystem::remove(w.folder() / "RobloxPlayerBeta.exe");
                                     // Something exists at the registered path, so a mere
                                     // existence check would wrongly accept it.
                                     std::filesystem::create_directories(w.folder() / "RobloxPlayerBeta.exe");
                                 },
                                 false},
                      DetectCase{"DotElementsAreCleaned",
                                 [](World& w) {
                                     w.usual();
                                     // The folder "other" is never created, so the path has to be
                                     // cleaned as text: other/../version-0a1B2c/. becomes
                                     // version-0a1B2c.
                                     w.registerCommand(w.versions(w.local()) / "other" / ".." /
                                                       core::pathFromUtf8(build) / "." / "RobloxPlayerBeta.exe");
                                 },
                                 true},
                      DetectCase{"OutsideTheBaseFolders",
                                 [](World& w) {
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     // The layout below "Elsewhere" is correct, with Roblox,
                                     // Versions and a valid build, but no base variable names that
                                     // folder.
                                     w.registerCommand(w.install(w.versions(w.root.path() / "Elsewhere") /
                                                                 core::pathFromUtf8(build)));
                                 },
                                 false},
                      DetectCase{"BelowTheVersionsFolder",
                                 [](World& w) {
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     // The build folder is nested in another of the same name, so
                                     // the executable sits one level too deep although its direct
                                     // parent has a valid name.
                                     w.registerCommand(w.install(w.folder() / core::pathFromUtf8(build)));
                                 },
                                 false},
                      DetectCase{"VersionWithoutDigits",
                                 [](World& w) {
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     // The prefix alone is not a build; at least one hexadecimal
                                     // digit must follow.
                                     w.registerCommand(w.install(w.versions(w.local()) / "version-"));
                                 },
                                 false},
                      DetectCase{"VersionWithANonHexCharacter",
                                 [](World& w) {
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     // One "g" among valid digits is enough to refuse the whole
                                     // name.
                                     w.registerCommand(w.install(w.versions(w.local()) / "version-0a1g"));
                                 },
                                 false},
                      DetectCase{"VersionPrefixInOtherLetterCase",
                                 [](World& w) {
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.local());
                                     // Executable names and bases are matched without regard to
                                     // letter case, but the version prefix is not.
                                     w.registerCommand(w.install(w.versions(w.local()) / "Version-0a1b"));
                                 },
                                 false},
                      DetectCase{"LauncherInAFolderWithoutThePlayer",
                                 [](World& w) {
                                     w.usual();
                                     // A complete build exists next door, but the Player must be
                                     // in the folder of the registered launcher; sibling versions
                                     // are not searched.
                                     const core::Path other = w.versions(w.local()) / "version-ff";
                                     w.registerCommand(w.install(other, "RobloxPlayerLauncher.exe"));
                                 },
                                 false},
                      DetectCase{"ProgramFilesX86AfterTwoMisses",
                                 [](World& w) {
                                     // The first base is set but does not match and the second is
                                     // empty, so the search has to carry on to the third instead
                                     // of stopping or treating the empty value as a folder.
                                     w.platform.bases["LOCALAPPDATA"] = core::utf8(w.root.path() / "Someone Else");
                                     w.platform.bases["ProgramFiles"] = "";
                                     w.platform.bases["ProgramFiles(x86)"] = core::utf8(w.local());
                                     w.registerCommand(w.install(w.folder()));
                                 },
                                 true},
                      DetectCase{"ProgramFiles",
                                 [](World& w) {
                                     // LOCALAPPDATA stays unset here, so an unset base must not
                                     // end the search either.
                                     w.platform.bases["ProgramFiles"] = core::utf8(w.local());
                                     w.registerCommand(w.install(w.folder()));
                                 },
                                 true},
                      DetectCase{"EveryBaseAlike",
                                 [](World& w) {
                                     // When all three bases name one folder, the repeated match
                                     // still counts as a single installation.
                                     for (const char* name : {"LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"})
                                         w.platform.bases[name] = core::utf8(w.local());
                                     w.registerCommand(w.install(w.folder()));
                                 },
                                 true},
                      DetectCase{"NoBaseFolderSet",
                                 [](World& w) {
                                     w.usual();
                                     // Files and registration stay in place, so only the lack of a
                                     // base to compare with causes the refusal.
                                     w.platform.bases.clear();
                                 },
                                 false},
                      DetectCase{"BaseInOtherLetterCaseWithTrailingSeparator",
                                 [](World& w) {
                                     w.usual();
                                     // Both the letter case and the trailing separator differ from
                                     // the registered path. The expected folder keeps its original
                                     // spelling, so the result must not be built from the
                                     // upper-case base.
                                     w.platform.bases["LOCALAPPDATA"] =
                                         upper(core::utf8(w.local())) +
                                         static_cast<char>(core::Path::preferred_separator);
                                 },
                                 true}),
    [](const auto& tested) { return tested.param.name; });

TEST(SamePathName, IgnoresLetterCaseOfCommonAlphabetsOnly) {
    EXPECT_TRUE(player::samePathName("RobloxPlayerBeta.exe", "ROBLOXPLAYERBETA.EXE"));
    EXPECT_TRUE(
        player::samePathName("C:\\Users\\\xC5\xBD"
                             "ofie",
                             "c:\\users\\\xC5\xBE"
                             "OFIE"));  // Ž ž
    // The letters differ in case position by position, so folding must treat each one separately
    // and work in both directions.
    EXPECT_TRUE(player::samePathName("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
                                     "\xD0\xBF\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90"));  // Папка
    EXPECT_TRUE(player::samePathName("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));    // Été
    // A name that is only a prefix of the other must not match.
    EXPECT_FALSE(player::samePathName("RobloxPlayerBeta.exe", "RobloxPlayerBeta.ex"));
    // The byte 0xFF cannot occur in valid UTF-8, so there is no letter to fold and it equals only
    // itself.
    EXPECT_FALSE(player::samePathName("a\xFF", "a\xFE"));  // invalid UTF-8 compares by byte
    // An invalid byte does not switch off folding for the valid letters around it.
    EXPECT_TRUE(player::samePathName("a\xFF", "A\xFF"));
    // Full Unicode folding would turn the sharp s into "ss" and make these equal; here a letter
    // can only match a single letter.
    EXPECT_FALSE(player::samePathName("\xC3\x9F", "ss"));  // no multi-character folding
}

// pid is zero unless exactly one Player process is found. uncertain separates a failed snapshot
// from a successful one without a Player, since running is false in both.
struct ProcessCase {
    std::string name;
    core::Result<std::vector<platform::ProcessEntry>> snapshot;
    bool running;
    std::uint32_t pid;
    bool uncertain;
};

class Processes : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(Processes, CountPlayerProcesses) {
    World world;
    world.usual();
    // Replaces only the process list, so the installation stays detectable whatever the case
    // supplies.
    world.platform.snapshot = GetParam().snapshot;
    const core::Player player = player::detect(world.data);
    EXPECT_EQ(player.Running, GetParam().running);
    EXPECT_EQ(player.PID, GetParam().pid);
    EXPECT_EQ(player.Uncertain, GetParam().uncertain);
    EXPECT_EQ(player.Build, build);  // the installation is found whatever the snapshot did
}

using Entries = std::vector<platform::ProcessEntry>;

// With two processes, 10 and 11, the Player is running but neither id is chosen, so the id is 0.
// Names must match in full apart from letter case: a missing extension, an added suffix or a
// leading space rules them out.
INSTANTIATE_TEST_SUITE_P(
    Cases, Processes,
    ::testing::Values(
        ProcessCase{"None", Entries{{4, "System"}, {500, "explorer.exe"}}, false, 0, false},
        ProcessCase{"Empty", Entries{}, false, 0, false},
        ProcessCase{"One", Entries{{4, "System"}, {7312, "RobloxPlayerBeta.exe"}}, true, 7312, false},
        ProcessCase{"OneInOtherLetterCase", Entries{{99, "robloxplayerbeta.EXE"}}, true, 99, false},
        ProcessCase{"Two", Entries{{10, "RobloxPlayerBeta.exe"}, {11, "RobloxPlayerBeta.exe"}}, true, 0, false},
        ProcessCase{"SimilarNamesDoNotCount",
                    Entries{{1, "RobloxPlayerLauncher.exe"},
                            {2, "RobloxPlayerBeta.exe.old"},
                            {3, "RobloxPlayerBeta"},
                            {4, " RobloxPlayerBeta.exe"}},
                    false, 0, false},
        ProcessCase{"SnapshotFails", core::fail("CreateToolhelp32Snapshot: Access is denied."), false, 0, true}),
    [](const auto& tested) { return tested.param.name; });

TEST(PlayerProcesses, KeepTheSnapshotsOrderAndPassItsError) {
    PlayerPlatform platform;
    platform.snapshot = Entries{{30, "RobloxPlayerBeta.exe"}, {4, "x"}, {12, "ROBLOXPLAYERBETA.exe"}};
    // The ids come back as 30, 12: the unrelated process 4 is dropped and the rest are not sorted.
    EXPECT_EQ(player::playerProcesses(platform).value(), (std::vector<std::uint32_t>{30, 12}));
    platform.snapshot = core::fail("Process32NextW: The data area passed to a system call is too small.");
    EXPECT_EQ(player::playerProcesses(platform).error().message,
              "Process32NextW: The data area passed to a system call is too small.");
}

// The probe `managed`, from the settings file and the managed record.
struct ProbeCase {
    std::string name;
    // The Player is passed in so that a case can place files at its settings path without running
    // detection.
    std::function<void(World&, const core::Player&)> arrange;
    // True when the settings file cannot be shown to be the one recorded for this build, which
    // includes files and folders that cannot be read.
    bool external;
    // Tells whether the probe should return the file's content; among the cases this happens only
    // when file and record are equal.
    bool bytes;
};

class ManagedProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// The comparison is by bytes, so the spacing and the missing final newline are part of the value.
constexpr std::string_view ours = "{\n  \"DFIntTaskSchedulerTargetFps\": \"144\"\n}";

// Creates the settings folder first, because the installation made by World contains only the
// executable.
void settings(const core::Player& player, std::string_view bytes) {
    std::filesystem::create_directories(player.file().parent_path());
    writeBytes(player.file(), bytes);
}

// The record's name contains the build, which ties it to one installed version.
void record(World& world, std::string_view bytes) {
    writeBytes(world.data.path("managed-" + std::string(build)), bytes);
}

bool link(const core::Path& target, const core::Path& at) {
    std::error_code failed;
    // A directory link is tried first because Windows distinguishes links to folders from links to
    // files. The second attempt is the fallback, and false means that links cannot be made here.
    std::filesystem::create_directory_symlink(target, at, failed);
    if (failed) std::filesystem::create_symlink(target, at, failed);
    return !failed;
}

TEST_P(ManagedProbeTest, Classifies) {
    World world;
    world.usual();
    core::Player player;
    // The Player is filled in by hand, so the probe is tested without relying on detection to find
    // it.
    player.Build = build;
    player.dir = world.folder();
    GetParam().arrange(world, player);
    // GTEST_SKIP inside arrange returns only from the lambda, so without this check the body would
    // go on and fail on an arrangement that is incomplete.
    if (::testing::Test::IsSkipped()) return;
    const player::ManagedProbe probe = player::managed(world.data, player);
    EXPECT_EQ(probe.external, GetParam().external);
    // An assertion rather than an expectation, so a case with the wrong presence stops before the
    // content is compared.
    ASSERT_EQ(probe.bytes.has_value(), GetParam().bytes);
    if (probe.bytes) {
        EXPECT_EQ(*probe.bytes, ours);
    }
    // Detection reports the same verdict for the installed build.
    EXPECT_EQ(player::detect(world.data).External, GetParam().external);
}

// A record without a settings file is not external, since there is no file that someone else could
// own. Once a file exists, it needs a readable, identical record under its own build's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManagedProbeTest,
    ::testing::Values(
        ProbeCase{"NoSettingsFolder", [](World& w, const core::Player&) { record(w, ours); }, false, false},
        ProbeCase{"FolderWithoutFile",
                  [](World& w, const core::Player& p) {
                      std::filesystem::create_directories(p.file().parent_path());
                      record(w, ours);
                  },
                  false, false},
        ProbeCase{"FileWithoutRecord", [](World&, const core::Player& p) { settings(p, ours); }, true, false},
        ProbeCase{"FileWithEmptyRecord",
                  [](World& w, const core::Player& p) {
                      // An empty record does not vouch for a file with content.
                      settings(p, ours);
                      record(w, "");
                  },
                  true, false},
        ProbeCase{"FileDiffersFromRecord",
                  [](World& w, const core::Player& p) {
                      // One added newline is enough to make the file external; equivalent JSON is
                      // not.
                      settings(p, std::string(ours) + "\n");
                      record(w, ours);
                  },
                  true, false},
        ProbeCase{"FileEqualsRecord",
                  [](World& w, const core::Player& p) {
                      settings(p, ours);
                      record(w, ours);
                  },
                  false, true},
        ProbeCase{"RecordOfAnotherBuild",
                  [](World& w, const core::Player& p) {
                      settings(p, ours);
                      // The content matches, but the record belongs to version-ff and must not
                      // vouch for this build.
                      writeBytes(w.data.path("managed-version-ff"), ours);
                  },
                  true, false},
        ProbeCase{"FolderStatusUnreadable",
                  [](World& w, const core::Player& p) {
                      settings(p, ours);
                      record(w, ours);
                      // The file itself stays readable and equals its record, so the verdict rests
                      // on the folder's status alone.
                      w.platform.unreadable.insert(p.file().parent_path());
                  },
                  true, false},
        ProbeCase{"FileUnreadable",
                  [](World& w, const core::Player& p) {
                      settings(p, ours);
                      record(w, ours);
                      // A file that cannot be compared counts as external instead of as missing.
                      w.platform.unreadable.insert(p.file());
                  },
                  true, false},
        ProbeCase{"SettingsFolderIsALink",
                  [](World& w, const core::Player& p) {
                      const core::Path elsewhere = w.root.path() / "elsewhere";
                      std::filesystem::create_directories(elsewhere);
                      // The linked content equals the record, so only the link itself can make the
                      // result external.
                      writeBytes(elsewhere / "ClientAppSettings.json", ours);
                      record(w, ours);
                      if (!link(elsewhere, p.file().parent_path())) GTEST_SKIP() << "no symbolic links here";
                  },
                  true, false},
        ProbeCase{"SettingsFileIsALink",
                  [](World& w, const core::Player& p) {
                      std::filesystem::create_directories(p.file().parent_path());
                      writeBytes(w.root.path() / "real.json", ours);
                      record(w, ours);
                      std::error_code failed;
                      // As with the folder, following the link would find matching bytes, so the
                      // file's own kind has to be checked without following it.
                      std::filesystem::create_symlink(w.root.path() / "real.json", p.file(), failed);
                      if (failed) GTEST_SKIP() << "no symbolic links here";
                  },
                  true, false}),
    [](const auto& tested) { return tested.param.name; });

TEST(Detection, AnUndetectedPlayerIsNeverExternal) {
    World world;
    world.usual();
    world.platform.bases.clear();
    // A settings file with no record would count as external for a detected build, so the result
    // below depends on the Player not being detected.
    settings(core::Player{.Build = std::string(build), .dir = world.folder()}, "{}");
    const core::Player player = player::detect(world.data);
    EXPECT_EQ(player.Build, "");
    EXPECT_FALSE(player.External);
}

// The graphics build check inside `save`, through the dispatcher.
class GraphicsSave : public ::testing::Test {
protected:
    // world must be declared before app, which is constructed from its platform and data folder
    // and is destroyed first.
    World world;
    app::Application app{world.platform, world.data.dir};

    core::State stored() {
        core::State state = state::defaultState();
        // This differs from the detected build and from the one requests send as new, so a test
        // can tell whether a save replaced it.
        state.SettingsBuild = "version-old";
        return state;
    }
    // seenBuild stands for the build the page showed to the user, and text decides whether it is
    // checked. The request starts from a default state, not from the stored one.
    core::Result<app::Reply> save(std::string text, std::string seenBuild) {
        core::Request req;
        req.Action = "save";
        req.Text = std::move(text);
        req.State = state::defaultState();
        req.State.Active = "Personal";
        req.State.SettingsBuild = std::move(seenBuild);
        return app.call(req);
    }
    std::string storedBuild() { return app.store.read("state").value().SettingsBuild; }
};

TEST_F(GraphicsSave, PassesWhenThePageSawTheDetectedBuild) {
    world.usual();
    ASSERT_TRUE(app.store.save(stored()));
    auto reply = save("graphics", std::string(build));
    ASSERT_TRUE(reply) << reply.error().message;
    // The reply and the stored state are both checked, because the page goes on with the reply
    // while later saves read the store.
    EXPECT_EQ(std::get<core::State>(*reply).SettingsBuild, build);
    EXPECT_EQ(storedBuild(), build);
}

TEST_F(GraphicsSave, RefusesAnotherBuildAndWritesNothing) {
    world.usual();
    ASSERT_TRUE(app.store.save(stored()));
    const std::string before = readBytes(world.data.path("state"));
    // The seen build must match exactly. Tried are no build, the build already stored, the right
    // one in lower case, and the right one with a trailing space.
    for (const std::string& seen :
         {std::string(), std::string("version-old"), std::string("version-0a1b2c"), std::string(build) + " "}) {
        auto reply = save("graphics", seen);
        ASSERT_FALSE(reply) << seen;
        EXPECT_EQ(reply.error().message, "Player changed. Refresh Graphics and review the settings again.");
    }
    EXPECT_EQ(readBytes(world.data.path("state")), before);
    // The unchanged bytes above cover the state itself; this shows that a refused save leaves no
    // additional file behind either.
    EXPECT_EQ(folderNames(world.data.dir), std::vector<std::string>{"state.json"});
}

TEST_F(GraphicsSave, WithoutAPlayerPassesForAnEmptyBuildAndStoresIt) {
    ASSERT_TRUE(app.store.save(stored()));
    // Without an installation the detected build is empty, so an empty seen build matches, and it
    // replaces the stored "version-old".
    auto reply = save("graphics", "");
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(storedBuild(), "");
    // Equality with the stored build would not help either: what counts is the detected build,
    // which is still empty.
    EXPECT_EQ(save("graphics", "version-old").error().message,
              "Player changed. Refresh Graphics and review the settings again.");
}

TEST_F(GraphicsSave, AnyOtherTextNeitherDetectsNorChangesTheBuild) {
    world.usual();
    ASSERT_TRUE(app.store.save(stored()));
    // Only the exact text "graphics" triggers the check, so other letter case or a trailing space
    // counts as ordinary text.
    for (const char* text : {"", "Graphics", "graphics ", "GRAPHICS", "plain"}) {
        auto reply = save(text, "version-new");
        ASSERT_TRUE(reply) << text << ": " << reply.error().message;
        // The request carries "version-new", but outside a graphics save the stored build is kept
        // and the sent one is ignored without an error.
        EXPECT_EQ(storedBuild(), "version-old") << text;
    }
    // Zero after all five saves shows that the registration was not even queried.
    EXPECT_EQ(world.platform.registrationQueries, 0);
}

TEST_F(GraphicsSave, AnUnreadableStateIsReportedBeforeDetecting) {
    world.usual();
    // A lone brace is not complete JSON, so the state cannot be read. The seen build below is the
    // right one, which leaves the state as the only reason to fail.
    writeBytes(world.data.path("state"), "{");
    EXPECT_EQ(save("graphics", std::string(build)).error().message,
              "Unreadable state. Restore a backup in Diagnostics.");
    EXPECT_EQ(world.platform.registrationQueries, 0);
}

}  // namespace
