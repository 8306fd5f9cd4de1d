#pragma once

// The binding glue that every window host shares: the page-side script that defines a
// bound function, the message a call sends to the native side, and the script that
// settles the call's promise. A backend adds only its transport (how a message text
// reaches the native side, how a script runs in the page) and its window, so the hosts
// cannot drift apart.
//
// A call from the page is one JSON text {"id": N, "name": "...", "args": [...]}: N counts
// the page's calls from 1, name is the bound name, args the call's arguments as written by
// JSON.stringify. The native side answers every well-formed call exactly once with
// window.__kelva_settle(N, true, "reply") or window.__kelva_settle(N, false, "error").

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kelva::host {

// A function bound into the page. It receives the page's arguments as the text of one JSON
// array and returns the reply text, which resolves the page's promise as a string value,
// or an error, whose text rejects it as a string value.
using NativeFunction = std::function<core::Result<std::string>(std::string_view arguments)>;

// Whether `name` can be bound: an ASCII JavaScript identifier that is not one of the
// glue's own names.
bool isBindableName(std::string_view name);

// The script to run at the start of every document, before the page's own, that defines
// the global function `name`. `post` is a JavaScript expression for a function that hands
// one message text to the native side. Binding several names shares one table of calls.
std::string bindingScript(std::string_view name, std::string_view post);

struct CallMessage {
    std::uint64_t id = 0;
    std::string name;
    // The text of the JSON array of the arguments, exactly as the page sent it: a view of
    // the message, which must outlive it.
    std::string_view arguments;
};

// Reads one message of the page: an object with exactly the members id (an integer from
// 1 to 2^53 - 1), name (a string) and args (an array).
core::Result<CallMessage> parseCallMessage(std::string_view message);

// `text` as a JavaScript string literal in printable ASCII alone, quotes included: every
// other character is written as \u escapes (UTF-16 code units), as are '<' and '>' so
// that no "</script>" can appear; each byte that starts no valid UTF-8 character stands
// for U+FFFD, as in the JSON writer.
std::string scriptString(std::string_view text);

// The script that resolves call `id` with the reply text or rejects it with the error's
// text.
std::string settleScript(std::uint64_t id, const core::Result<std::string>& outcome);

// The functions bound into one window and the dispatch of the page's messages to them.
class Bindings {
public:
    // Fails for a name that is taken or cannot be bound.
    core::Result<void> add(std::string_view name, NativeFunction function);

    bool contains(std::string_view name) const;

    // Runs the function that a message names, to completion, and returns the script that
    // settles its promise: resolved with the reply, or rejected with the error, also when
    // no such function is bound. Nothing when the message is not a well-formed call, so
    // there is no promise to settle.
    std::optional<std::string> handle(std::string_view message) const;

private:
    std::map<std::string, NativeFunction, std::less<>> functions_;
};

}  // namespace kelva::host
