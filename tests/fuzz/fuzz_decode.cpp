// Reads arbitrary bytes as a state, as a request, as the page's call and as plain JSON.
// Whatever decodes must encode, its encoding must decode to an equal value, and the
// different ways of reading the same text must agree on whether it is well formed, and on
// every token.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_reader.hpp"
#include "tests/support/token_walks.hpp"

namespace {

using namespace kelva;

namespace json = kelva::core::json;
using core::json::Layout;

void require(bool condition) {
    if (!condition) std::abort();
}

void checkState(const kelva::core::State& state) {
    for (const Layout layout : {Layout::compact, Layout::indented}) {
        const auto text = core::json::encode(state, layout);
        require(text.has_value());
        const auto again = core::json::decodeState(*text);
        require(again.has_value() && *again == state);
        const auto textAgain = core::json::encode(*again, layout);
        require(textAgain.has_value() && *textAgain == *text);
    }
    // Written escaped in one pass, it is the quoted compact text without its quotes.
    const std::string quoted = core::json::quote(core::json::encode(state, Layout::compact).value());
    require(core::json::encodeEscaped(state).value() == std::string_view(quoted).substr(1, quoted.size() - 2));
}

// `request` has no encoder of its own, so its members are written here around the
// encoded State; to_chars gives the shortest text that reads back as the same double.
std::string requestText(const kelva::core::Request& r) {
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string ping = "null";
    if (r.Ping) {
        char buffer[32];
        ping.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, *r.Ping).ptr);
    }
    return "{\"Action\":" + core::json::quote(r.Action) + ",\"Game\":" + core::json::quote(r.Game) +
           ",\"Scenario\":" + core::json::quote(r.Scenario) + ",\"Text\":" + core::json::quote(r.Text) +
           ",\"Safe\":" + flag(r.Safe) + ",\"Confirm\":" + flag(r.Confirm) + ",\"Changed\":" + flag(r.Changed) +
           ",\"Ping\":" + ping + ",\"State\":" + core::json::encode(r.State, Layout::compact).value() + "}";
}

bool sameRequest(const kelva::core::Request& a, const kelva::core::Request& b) {
    return a.Action == b.Action && a.Game == b.Game && a.Scenario == b.Scenario && a.Text == b.Text &&
           a.Safe == b.Safe && a.Confirm == b.Confirm && a.Changed == b.Changed && a.Ping == b.Ping &&
           a.State == b.State;
}

void checkRequest(const kelva::core::Request& r) {
    const auto again = core::json::decodeRequest(requestText(r));
    require(again.has_value() && sameRequest(*again, r));
    checkState(r.State);
}

// Whether the text is one well-formed JSON value, by a plain walk over it.
bool wellFormed(std::string_view text) {
    core::json::Reader reader(text);
    const auto skipped = reader.skipValue();
    const bool whole = skipped.has_value() && reader.finish().has_value();
    core::json::Reader treeReader(text);
    const auto tree = treeReader.readValue();
    require(skipped.has_value() == tree.has_value());
    if (!skipped) require(skipped.error().message == tree.error().message);
    return whole;
}

void checkArray(std::string_view text) {
    const auto elements = core::json::arrayElements(text);
    if (!elements) return;
    std::string rebuilt = "[";
    for (const std::string_view element : *elements) {
        require(element.data() >= text.data() && element.data() + element.size() <= text.data() + text.size());
        require(wellFormed(element));
        if (rebuilt.size() > 1) rebuilt += ',';
        rebuilt += element;
    }
    rebuilt += ']';
    const auto again = core::json::arrayElements(rebuilt);
    require(again.has_value() && std::ranges::equal(*again, *elements));
}

// The one-pass reading of the page's call accepts nothing that reading argument by
// argument refuses, and reads the same token and request.
void checkPageCall(std::string_view text) {
    const auto call = core::json::decodePageCall(text);
    if (!call) return;
    const auto elements = core::json::arrayElements(text);
    require(elements.has_value() && elements->size() == 2);
    const auto token = core::json::decodeString((*elements)[0]);
    const auto request = core::json::decodeRequest((*elements)[1]);
    require(token.has_value() && *token == call->token);
    require(request.has_value() && sameRequest(*request, call->request));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = wellFormed(text);

    const auto state = core::json::decodeState(text);
    if (state) checkState(*state);
    const auto request = core::json::decodeRequest(text);
    if (request) checkRequest(*request);
    require(valid || (!state && !request));

    if (const auto string = core::json::decodeString(text)) {
        require(valid);
        const auto again = core::json::decodeString(core::json::quote(*string));
        require(again.has_value() && *again == *string);
    }
    checkArray(text);
    checkPageCall(text);
    require(testing::walkTokens(text, true) == testing::walkTokens(text, false));
    return 0;
}
