// Serves the bridge over standard input and output, without a window, so tests and
// people can drive the native core exactly as the page does.

#include <cstdio>
#include <iostream>
#include <string>

#include "app/bridge.hpp"
#include "app/startup.hpp"
#include "core/json.hpp"

namespace {

void writeLine(std::string& line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace kelva;
    // Standard input is read only through std::cin. Unsynchronised, it reads in blocks and
    // finds each line break in a block at once; a request can carry 1 MiB of flag JSON.
    std::ios::sync_with_stdio(false);
    platform::Platform& system = platform::systemPlatform();
    // Start-up failures end silently, as they do for the window.
    auto app = app::openApplication(system);
    if (!app) return 0;
    auto token = app::makeRequestToken(system);
    if (!token) return 0;

    app::Bridge bridge(*token, *app);
    std::string answer = "{\"token\":" + core::json::quote(*token) +
                         ",\"document\":" + core::json::quote(app::assembleDocument(*token)) + "}";
    writeLine(answer);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto reply = bridge.callFromPage(line);
        answer.assign(reply ? "{\"ok\":" : "{\"error\":");
        core::json::appendQuoted(answer, reply ? *reply : reply.error().message);
        answer += '}';
        writeLine(answer);
    }
    return 0;
}
