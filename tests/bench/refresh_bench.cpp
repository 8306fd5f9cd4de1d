// The status snapshot runs every second during a capture and repeatedly during a launch
// check, on the window thread: it must stay quick local work.

#include <benchmark/benchmark.h>

#include "app/application.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;

// A Player installed in a temporary local folder, 500 processes of which one is the
// Player, and the protocol registered to start it.
class InstalledPlayer : public kelva::testing::ForwardingPlatform {
public:
    kelva::testing::TempFolder root;
    core::Path executable = root.path() / "Roblox" / "Versions" / "version-7e57ca7a1060" / "RobloxPlayerBeta.exe";

    InstalledPlayer() {
        std::filesystem::create_directories(executable.parent_path() / "ClientSettings");
        kelva::testing::writeBytes(executable, "player");
    }

    std::optional<std::string> environment(std::string_view name) override {
        if (name == "LOCALAPPDATA") return core::utf8(root.path());
        return ForwardingPlatform::environment(name);
    }
    core::Result<std::vector<platform::ProcessEntry>> processes() override {
        std::vector<platform::ProcessEntry> all;
        for (std::uint32_t pid = 1; pid <= 500; ++pid) {
            all.push_back({pid, pid == 250 ? "RobloxPlayerBeta.exe" : "process-" + std::to_string(pid) + ".exe"});
        }
        return all;
    }
    core::Result<std::string> protocolCommand(std::string_view) override {
        return "\"" + core::utf8(executable) + "\" %1";
    }
};

void refreshWithAnInstalledPlayer(benchmark::State& state) {
    InstalledPlayer platform;
    app::Application app{platform, platform.root.path() / "Kelvadrome"};
    std::filesystem::create_directories(app.store.dir);
    for (auto _ : state) benchmark::DoNotOptimize(app.refresh());
    if (app.refresh().Player.Build != "version-7e57ca7a1060") state.SkipWithError("the Player was not detected");
}
BENCHMARK(refreshWithAnInstalledPlayer)->Unit(benchmark::kMicrosecond);

}  // namespace
