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

// The end of the piece of `text` that starts at `start` and takes about `size` bytes, moved
// back to where a character begins, so no character is split between two pieces. A
// character has at most three bytes after its first, so where four such bytes come in a
// row the last belongs to no character, is escaped alone anyway, and the cut can stay.
std::size_t pieceEnd(std::string_view text, std::size_t start, std::size_t size) {
    if (text.size() - start <= size) return text.size();
    const std::size_t cut = start + size;
    const auto follows = [text](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    for (std::size_t end = cut; end + 3 >= cut; --end)
        if (!follows(end)) return end;
    return cut;
}

// Writes the answer line `{"<name>":<text quoted>}`. A reply can be megabytes: it leaves in
// pieces as they are quoted, so the reader takes the first while the rest are made, and
// every piece reuses one buffer small enough to stay in the cache.
void writeAnswer(std::string& buffer, std::string_view name, std::string_view text) {
    constexpr std::size_t piece = 64 << 10;
    buffer.assign("{\"").append(name).append("\":\"");
    for (std::size_t start = 0, end = 0; start < text.size(); start = end) {
        end = pieceEnd(text, start, piece);
        kelva::core::json::appendEscaped(buffer, text.substr(start, end - start));
        if (end != text.size()) {
            std::fwrite(buffer.data(), 1, buffer.size(), stdout);
            buffer.clear();
        }
    }
    buffer += "\"}";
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
        const auto reply = bridge.callFromPage(line);
        writeAnswer(answer, reply ? "ok" : "error", reply ? *reply : reply.error().message);
    }
    return 0;
}
