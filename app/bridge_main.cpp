// Serves the bridge over standard input and output, without a window, so tests and
// people can drive the native core exactly as the page does.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/bridge.hpp"
#include "core/json.hpp"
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
    platform::Platform& system = platform::systemPlatform();
    // Start-up failures end silently, as they do for the window.
    auto app = app::openApplication(system);
    if (!app) return 0;
    auto token = app::makeRequestToken(system);
    if (!token) return 0;

    app::Bridge bridge(*token, *app);
    writeLine("{\"token\":" + core::json::quote(*token) + ",\"document\":" +
              core::json::quote(app::assembleDocument(*token)) + "}");

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto reply = bridge.callFromPage(line);
        writeLine(reply ? "{\"ok\":" + core::json::quote(*reply) + "}"
                        : "{\"error\":" + core::json::quote(reply.error().message) + "}");
    }
    return 0;
}
