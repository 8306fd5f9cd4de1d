#include "app/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.hpp"
#include "app/bridge.hpp"
#include "core/file_names.hpp"
#include "platform/instance_lock.hpp"

namespace kelva::app {
namespace {

// The one start-up failure that is not silent: the user has been told that the web view's
// runtime is missing.
constexpr int runtimeMissingStatus = 1;

}  // namespace

int runProgram(const Program& program) {
    // This thread is the window thread for the whole run: the window, its message loop and
    // every bridge call stay on it (the host prepares it as the web view needs).
    // One copy per logon session; a second start brings the running copy's window forward.
    auto lock = platform::InstanceLock::acquire();
    if (!lock) {
        platform::showRunningCopy();
        return 0;
    }
    platform::Platform& system = platform::systemPlatform();
    auto app = openApplication(system);
    if (!app) return 0;
    // Locals are destroyed in reverse order, so every exit below destroys the window before
    // the lock is released.
    auto created = host::createWindow({
        .debugging = false,
        .userDataFolder = app->store.dir / core::webViewFolderName,
        .title = "Kelvadrome",
        .width = 1150,
        .height = 790,
        .centred = true,
    });
    if (!created) return created.error() == host::WindowFailure::runtimeMissing ? runtimeMissingStatus : 0;
    std::unique_ptr<host::WindowHost> window = std::move(*created);
    window->setMinimumSize(760, 560);
    auto token = makeRequestToken(system);
    if (!token) return 0;
    Bridge bridge(*token, *app);
    host::NativeFunction native = [&bridge](std::string_view arguments) { return bridge.callFromPage(arguments); };
    if (program.wrapNative) native = program.wrapNative(std::move(native));
    if (!window->bind("native", std::move(native))) return 0;
    if (program.bindMore && !program.bindMore(*window)) return 0;
    window->setDocument(program.document(*token));
    window->run();
    // Nothing is written at exit, and a capture still running is not waited for.
    window->destroy();
    window.reset();
    lock->release();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kelva::app
