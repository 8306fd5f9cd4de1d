#include "app/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.hpp"
#include "app/bridge.hpp"
#include "platform/instance_lock.hpp"

namespace kelva {

int runProgram(const Program& program) {
    // 1. This thread is the window thread for the whole run: the window, its message loop
    //    and every bridge call stay on it (the host prepares it as the web view needs).
    // 2. One copy per logon session; a running copy is not signalled.
    auto lock = InstanceLock::acquire();
    if (!lock) return 0;
    // 3, 4. The data folder, owner-only.
    Platform& platform = systemPlatform();
    auto folder = createDataFolder(platform);
    if (!folder) return 0;
    // 5.
    application app;
    app.platform = &platform;
    app.dir = *folder;
    // 6, 7. Locals are destroyed in reverse order, so every exit below destroys the window
    //       before the lock is released.
    std::unique_ptr<host::WindowHost> window = host::createWindow({
        .debugging = false,
        .userDataFolder = *folder / "WebView",
        .title = "Kelvadrome",
        .width = 1150,
        .height = 790,
        .centred = true,
    });
    if (!window) return 0;
    window->setMinimumSize(760, 560);
    // 8, 9.
    auto token = makeRequestToken(platform);
    if (!token) return 0;
    // 10.
    Bridge bridge(*token, app);
    host::NativeFunction native = [&bridge](std::string_view arguments) { return bridge.callFromPage(arguments); };
    if (program.wrapNative) native = program.wrapNative(std::move(native));
    if (!window->bind("native", std::move(native))) return 0;
    if (program.bindMore && !program.bindMore(*window)) return 0;
    // 11, 12.
    window->setDocument(program.document(*token));
    // 13.
    window->run();
    // 14. Nothing is written at exit, and a capture still running is not waited for.
    window->destroy();
    window.reset();
    lock->release();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kelva
