#include "player/detection.hpp"

#include <array>
#include <optional>

#include "app/text.hpp"

namespace kelva {
namespace {

// The next code point of UTF-8 text, or the byte itself (as 0x110000 + byte) when the
// text is not valid UTF-8 there, so that such bytes still compare exactly.
char32_t nextCodePoint(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (byte(i) & 0xC0) == 0x80;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (!valid) {
        text.remove_prefix(1);
        return 0x110000 + lead;
    }
    text.remove_prefix(length);
    return value;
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
bool isPlayerExecutable(const Path& path) {
    const std::string name = utf8(path.filename());
    return samePathName(name, playerImage) || samePathName(name, launcherImage);
}

bool isRegularFile(Platform& platform, const Path& path) {
    const auto kind = platform.fileKind(path, true);
    return kind && *kind == FileKind::regular;
}

// Steps 2 to 6 of detection: the version folder that the protocol registration names,
// when its executable is one of the Player's and a regular file.
std::optional<Path> registeredFolder(Platform& platform) {
    const auto command = platform.protocolCommand("roblox");
    if (!command) return std::nullopt;
    const auto arguments = platform.splitCommandLine(*command);
    if (!arguments || arguments->empty()) return std::nullopt;
    const Path executable = pathFromUtf8(arguments->front());
    if (!isPlayerExecutable(executable)) return std::nullopt;
    const Path cleaned = executable.lexically_normal();
    if (!isRegularFile(platform, cleaned)) return std::nullopt;
    return cleaned.parent_path();
}

}  // namespace

bool samePathName(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        if (lowerCase(nextCodePoint(a)) != lowerCase(nextCodePoint(b))) return false;
    }
    return a.empty() && b.empty();
}

Result<std::vector<std::uint32_t>> playerProcesses(Platform& platform) {
    auto snapshot = platform.processes();
    if (!snapshot) return fail(snapshot.error());
    std::vector<std::uint32_t> players;
    for (const ProcessEntry& entry : *snapshot) {
        if (samePathName(entry.image, playerImage)) players.push_back(entry.pid);
    }
    return players;
}

Player store::detect() const {
    Player player;
    if (const auto players = playerProcesses(*platform)) {
        player.Running = !players->empty();
        player.PID = players->size() == 1 ? players->front() : 0;
    } else {
        player.Uncertain = true;
    }

    const auto candidate = registeredFolder(*platform);
    if (!candidate) return player;
    const std::string parent = utf8(candidate->parent_path());
    const std::string build = utf8(candidate->filename());
    for (const char* variable : {"LOCALAPPDATA", "ProgramFiles", "ProgramFiles(x86)"}) {
        const auto base = platform->environment(variable);
        if (!base || base->empty()) continue;
        const Path versions = (pathFromUtf8(*base) / "Roblox" / "Versions").lexically_normal();
        if (!samePathName(parent, utf8(versions)) || !isVersionFolderName(build) ||
            !isRegularFile(*platform, *candidate / pathFromUtf8(playerImage))) {
            continue;
        }
        // Every match names the same folder; the probe of the last one decides `External`.
        player.Build = build;
        player.dir = *candidate;
        player.External = managed(player).external;
    }
    return player;
}

ManagedProbe store::managed(const Player& player) const {
    const Path file = player.file();
    for (const Path& entry : {file.parent_path(), file}) {
        const auto kind = platform->fileKind(entry, false);
        if (!kind) return {std::nullopt, !kind.error().notFound};
        if (*kind == FileKind::symlink) return {std::nullopt, true};
    }
    const auto record = platform->readFile(path("managed-" + player.Build));
    if (!record || record->empty()) return {std::nullopt, true};
    auto bytes = platform->readFile(file);
    if (!bytes || *bytes != *record) return {std::nullopt, true};
    return {std::move(*bytes), false};
}

Result<std::string> checkGraphicsBuild(const store& data, std::string_view seenBuild) {
    Player player = data.detect();
    if (player.Build != seenBuild) return fail("Player changed. Refresh Graphics and review the settings again.");
    return std::move(player.Build);
}

}  // namespace kelva
