#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/platform/world.hpp"

#ifndef _WIN32
#include <cstdlib>
#endif

namespace kelva::testing {
namespace {

World made;

#ifndef _WIN32
void write(const std::filesystem::path& path, const std::string& text, bool executable = false) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    }
}

// An argument of a desktop entry's Exec value: in double quotes, with the quotation mark,
// the backquote, the dollar sign and the backslash escaped by a backslash.
std::string execQuoted(const std::filesystem::path& path) {
    std::string quoted = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The key file escapes every backslash of a value once more.
void entry(const World& w, const std::string& name, const std::string& exec, const std::string& types) {
    std::string value;
    for (char c : exec) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    write(w.root / "data" / "applications" / name,
          "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + value + "\nMimeType=" + types + "\n");
}

void build(World& w) {
    std::random_device seed;
    w.root =
        std::filesystem::temp_directory_path() / ("kelva-platform-" + std::to_string(seed()) + std::to_string(seed()));
    write(w.versionFolder() / "RobloxPlayerBeta.exe", "#!/bin/sh\nexec sleep 30\n", true);
    write(w.root / "bin" / "log handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + w.opened().string() + "'\n",
          true);
    write(w.quotingExecutable(), "#!/bin/sh\n", true);
    entry(w, "kelva-player.desktop", execQuoted(w.versionFolder() / "RobloxPlayerBeta.exe") + " %u",
          "x-scheme-handler/roblox;");
    entry(w, "kelva-logger.desktop", execQuoted(w.root / "bin" / "log handler.sh") + " %u",
          "x-scheme-handler/https;x-scheme-handler/kelva-test;");
    entry(w, "kelva-quoting.desktop", execQuoted(w.quotingExecutable()) + " --flag \"a b\" \"dollar \\$HOME\" %u",
          "x-scheme-handler/kelva-quoting;");
    write(w.root / "config" / "mimeapps.list",
          "[Default Applications]\n"
          "x-scheme-handler/roblox=kelva-player.desktop\n"
          "x-scheme-handler/https=kelva-logger.desktop\n"
          "x-scheme-handler/kelva-test=kelva-logger.desktop\n"
          "x-scheme-handler/kelva-quoting=kelva-quoting.desktop\n");
    std::filesystem::create_directories(w.root / "system-data");
    std::filesystem::create_directories(w.root / "system-config");
    ::setenv("XDG_DATA_HOME", (w.root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (w.root / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (w.root / "system-data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (w.root / "system-config").c_str(), 1);
}
#endif

}  // namespace

const World& world() { return made; }

}  // namespace kelva::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    kelva::testing::build(kelva::testing::made);
#endif
    const int result = RUN_ALL_TESTS();
    if (!kelva::testing::made.root.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(kelva::testing::made.root, ignored);
    }
    return result;
}
