// Serves the bridge over standard input and output, without a window, so tests and
// people can drive the native core exactly as the page does.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/bridge.hpp"
#include "app/json.hpp"
#include "app/startup.hpp"

namespace {

void writeLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace kelva;
    Platform& platform = systemPlatform();
    // Start-up failures end silently, as they do for the window.
    auto folder = createDataFolder(platform);
    if (!folder) return 0;
    application app;
    app.platform = &platform;
    app.dir = *folder;
    auto token = makeRequestToken(platform);
    if (!token) return 0;

    Bridge bridge(*token, app);
    writeLine("{\"token\":" + json::quote(*token) + ",\"document\":" + json::quote(assembleDocument(*token)) + "}");

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto reply = bridge.callFromPage(line);
        writeLine(reply ? "{\"ok\":" + json::quote(*reply) + "}"
                        : "{\"error\":" + json::quote(reply.error().message) + "}");
    }
    return 0;
}
