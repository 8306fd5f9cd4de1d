#include "player/detection.hpp"

#include <optional>

#include "core/file_names.hpp"
#include "core/text.hpp"
#include "core/utf.hpp"

namespace kelva::player {
namespace {

// The next code point of UTF-8 text, or the byte itself (as 0x110000 + byte) when the
// text is not valid UTF-8 there, so that such bytes still compare exactly.
char32_t nextCodePoint(std::string_view& text) {
    const std::size_t length = core::validUtf8Length(text);
    if (length == 0) {
        const auto lead = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        return 0x110000 + lead;
    }
    const char32_t codePoint = core::decodeUtf8(text.substr(0, length));
    text.remove_prefix(length);
    return codePoint;
}

// The simple lower-case form of the letters of Latin, Greek and Cyrillic, and of the
// full-width Latin letters; every other character is itself.
char32_t lowerCase(char32_t c) {
    const auto between = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
    if (between('A', 'Z') || (between(0xC0, 0xDE) && c != 0xD7)) return c + 32;
    if (c < 0x100) return c;
    if ((between(0x100, 0x12F) || between(0x132, 0x137) || between(0x14A, 0x177)) && c % 2 == 0) return c + 1;
    if ((between(0x139, 0x148) || between(0x179, 0x17E)) && c % 2 == 1) return c + 1;
    if (c == 0x178) return 0xFF;
    if (between(0x391, 0x3A9) && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (between(0x388, 0x38A)) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (between(0x38E, 0x38F)) return c + 63;
    if (between(0x410, 0x42F)) return c + 32;
    if (between(0x400, 0x40F)) return c + 80;
    if ((between(0x460, 0x481) || between(0x48A, 0x4BF)) && c % 2 == 0) return c + 1;
    if (between(0xFF21, 0xFF3A)) return c + 32;
    return c;
}

// Whether a path's file name is that of the Player or of its launcher.
bool isPlayerExecutable(const core::Path& path) {
    const std::string name = core::utf8(path.filename());
    return samePathName(name, playerImage) || samePathName(name, launcherImage);
}

bool isRegularFile(platform::Platform& platform, const core::Path& path) {
    const auto kind = platform.fileKind(path, true);
    return kind && *kind == platform::FileKind::regular;
}

// Steps 2 to 6 of detection: the version folder that the protocol registration names,
// when its executable is one of the Player's and a regular file.
std::optional<core::Path> registeredFolder(platform::Platform& platform) {
    const auto command = platform.protocolCommand("roblox");
    if (!command) return std::nullopt;
    const auto arguments = platform.splitCommandLine(*command);
    if (!arguments || arguments->empty()) return std::nullopt;
    const core::Path executable = core::pathFromUtf8(arguments->front());
    if (!isPlayerExecutable(executable)) return std::nullopt;
    const core::Path cleaned = executable.lexically_normal();
    if (!isRegularFile(platform, cleaned)) return std::nullopt;
    return cleaned.parent_path();
}

// The version folder of the installed Player: the registered one, when it lies in the
// versions folder under one of the base folders and holds the Player's executable.
std::optional<core::Path> installedFolder(platform::Platform& system) {
    const auto candidate = registeredFolder(system);
    if (!candidate) return std::nullopt;
    const std::string parent = core::utf8(candidate->parent_path());
    const std::string build = core::utf8(candidate->filename());
    for (const char* variable : {"LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"}) {
        const auto base = system.environment(variable);
        if (!base || base->empty()) continue;
        const core::Path versions = (core::pathFromUtf8(*base) / "Roblox" / "Versions").lexically_normal();
        if (samePathName(parent, core::utf8(versions)) && core::isVersionFolderName(build) &&
            isRegularFile(system, *candidate / core::pathFromUtf8(playerImage)))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

bool samePathName(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        if (lowerCase(nextCodePoint(a)) != lowerCase(nextCodePoint(b))) return false;
    }
    return a.empty() && b.empty();
}

core::Result<std::vector<std::uint32_t>> playerProcesses(platform::Platform& platform) {
    auto snapshot = platform.processes();
    if (!snapshot) return core::fail(snapshot.error());
    std::vector<std::uint32_t> players;
    for (const platform::ProcessEntry& entry : *snapshot) {
        if (samePathName(entry.image, playerImage)) players.push_back(entry.pid);
    }
    return players;
}

core::Player detect(const state::Store& store) {
    platform::Platform& system = *store.platform;
    core::Player player;
    if (const auto players = playerProcesses(system)) {
        player.Running = !players->empty();
        player.PID = players->size() == 1 ? players->front() : 0;
    } else {
        player.Uncertain = true;
    }
    if (const auto folder = installedFolder(system)) {
        player.Build = core::utf8(folder->filename());
        player.dir = *folder;
        player.External = managed(store, player).external;
    }
    return player;
}

std::string installedBuild(const state::Store& store) {
    const auto folder = installedFolder(*store.platform);
    return folder ? core::utf8(folder->filename()) : std::string();
}

ManagedProbe managed(const state::Store& store, const core::Player& player) {
    platform::Platform& system = *store.platform;
    const core::Path file = player.file();
    for (const core::Path& entry : {file.parent_path(), file}) {
        const auto kind = system.fileKind(entry, false);
        if (!kind) return {std::nullopt, !kind.error().notFound};
        if (*kind == platform::FileKind::symlink) return {std::nullopt, true};
    }
    const auto record = system.readFile(store.path(core::managedName(player.Build)));
    if (!record || record->empty()) return {std::nullopt, true};
    auto bytes = system.readFile(file);
    if (!bytes || *bytes != *record) return {std::nullopt, true};
    return {std::move(*bytes), false};
}

core::Result<std::string> checkGraphicsBuild(const state::Store& store, std::string_view seenBuild) {
    core::Player player = detect(store);
    if (player.Build != seenBuild) return core::fail("Player changed. Refresh Graphics and review the settings again.");
    return std::move(player.Build);
}

}  // namespace kelva::player
