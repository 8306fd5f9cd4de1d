#pragma once

// Two walks over every token of a text: one token at a time, and with each object member
// of the plain kind read in one step first. Both must see the same tokens, stop at the same
// error and leave the reader at the same token.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"

namespace kelva::testing {

struct Seen {
    core::json::TokenKind kind;
    std::string text;
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& seen, std::ostream* out) { *out << static_cast<int>(seen.kind) << ":" << seen.text; }

// Each token as a kind and a text; a failure ends the walk as a null token whose text is
// "error: " and the error; the last entry is where errorAtToken() points at the end.
inline std::vector<Seen> walkTokens(std::string_view text, bool plainMembersFirst) {
    core::json::Reader reader(text);
    std::vector<Seen> seen;
    while (!reader.atEnd()) {
        if (core::json::Token name, value; plainMembersFirst && reader.nextPlainMember(name, value)) {
            seen.push_back({name.kind, std::string(name.text)});
            seen.push_back({value.kind, std::string(value.text)});
            continue;
        }
        const auto token = reader.next();
        if (!token) {
            seen.push_back({core::json::TokenKind::null, "error: " + token.error().message});
            break;
        }
        seen.push_back({token->kind, std::string(token->text)});
    }
    seen.push_back({core::json::TokenKind::null, reader.errorAtToken("last token").message});
    return seen;
}

}  // namespace kelva::testing
