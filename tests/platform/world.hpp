#pragma once

// The user's world that the Player-services platform tests run in. On Linux `main`
// builds it before any test, because GIO reads the XDG folders and the handlers' desktop
// entries once per process: a temporary XDG_DATA_HOME and XDG_CONFIG_HOME whose
// mimeapps.list makes
//   roblox:        -> <root>/local/Roblox/Versions/version-0123abc/RobloxPlayerBeta.exe
//   https:, kelva-test: -> "<root>/bin/log handler.sh", which appends its arguments to
//                   <root>/opened.log (so no real browser is ever started)
//   kelva-quoting: -> an entry whose command line uses the desktop entry's quoting rules
// and empty system folders (XDG_DATA_DIRS, XDG_CONFIG_DIRS), so nothing installed on the
// machine takes part. On Windows nothing is prepared here; each test writes its own
// registry keys.

#include <filesystem>
#include <string>

namespace kelva::testing {

struct World {
    std::filesystem::path root;
    std::filesystem::path local() const { return root / "local"; }
    std::filesystem::path versionFolder() const { return local() / "Roblox" / "Versions" / "version-0123abc"; }
    std::filesystem::path opened() const { return root / "opened.log"; }
    std::filesystem::path quotingExecutable() const { return root / "with \"quotes\"" / "Robloxplayerlauncher.exe"; }
};

const World& world();

}  // namespace kelva::testing
