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

// Writes the answer line `{"ok":<reply quoted>}` or `{"error":<message quoted>}`. The
// reply comes already written as the inside of a string literal: a reply can be
// megabytes, and writing it that way in one pass saves writing it and then quoting it. It
// is written between the line's two ends rather than copied into one text with them.
void writeAnswer(std::string& buffer, const kelva::core::Result<std::string>& escapedReply) {
    if (escapedReply) {
        std::fputs("{\"ok\":\"", stdout);
        std::fwrite(escapedReply->data(), 1, escapedReply->size(), stdout);
        buffer.assign("\"}");
    } else {
        buffer.assign("{\"error\":");
        kelva::core::json::appendQuoted(buffer, escapedReply.error().message);
        buffer += '}';
    }
    writeLine(buffer);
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
        writeAnswer(answer, bridge.callFromPage(line, app::ReplyForm::escaped));
    }
    return 0;
}
