#include "host/binding.hpp"

#include <charconv>

#include "core/json.hpp"
#include "core/json_reader.hpp"
#include "core/utf.hpp"

namespace kelva::host {
namespace {

// host/binding.js, embedded when the build is configured.
constexpr std::string_view scriptTemplate =
#include "host/binding_js.inc"
    ;

constexpr std::uint64_t largestId = (std::uint64_t{1} << 53) - 1;  // Number.MAX_SAFE_INTEGER

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }

bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

void appendUnit(std::string& out, std::uint32_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 15];
}

core::Result<std::uint64_t> parseId(std::string_view literal) {
    std::uint64_t id = 0;
    const auto [end, problem] = std::from_chars(literal.data(), literal.data() + literal.size(), id);
    if (problem != std::errc() || end != literal.data() + literal.size() || literal.starts_with('0') || id > largestId)
        return core::fail("The call's id must be a whole number from 1 to 2^53 - 1.");
    return id;
}

}  // namespace

bool isBindableName(std::string_view name) {
    if (name.empty() || !isIdentifierStart(name.front())) return false;
    for (const char c : name)
        if (!isIdentifierPart(c)) return false;
    return name != "__kelva_call" && name != "__kelva_settle";
}

std::string bindingScript(std::string_view name, std::string_view post) {
    // One pass from left to right, so nothing inside the inserted texts is replaced again.
    const std::string quotedName = scriptString(name);
    std::string out;
    std::string_view rest = scriptTemplate;
    for (;;) {
        const std::size_t atName = rest.find("__NAME__");
        const std::size_t atPost = rest.find("__POST__");
        const std::size_t at = std::min(atName, atPost);
        if (at == std::string_view::npos) break;
        out.append(rest.substr(0, at));
        out.append(at == atName ? std::string_view(quotedName) : post);
        rest.remove_prefix(at + 8);
    }
    return out.append(rest);
}

core::Result<CallMessage> parseCallMessage(std::string_view message) {
    core::json::Reader reader(message);
    auto open = reader.next();
    if (!open) return core::fail(open.error());
    if (open->kind != core::json::TokenKind::beginObject) return core::fail(reader.errorAtToken("A call must be a JSON object."));
    CallMessage call;
    bool haveId = false, haveName = false, haveArgs = false;
    while (reader.more()) {
        auto member = reader.next();
        if (!member) return core::fail(member.error());
        const std::string name(member->text);
        if (name == "id" && !haveId) {
            auto value = reader.next();
            if (!value) return core::fail(value.error());
            if (value->kind != core::json::TokenKind::number)
                return core::fail(reader.errorAtToken("The call's id must be a number."));
            auto id = parseId(value->text);
            if (!id) return core::fail(id.error());
            call.id = *id;
            haveId = true;
        } else if (name == "name" && !haveName) {
            auto value = reader.next();
            if (!value) return core::fail(value.error());
            if (value->kind != core::json::TokenKind::string)
                return core::fail(reader.errorAtToken("The call's name must be a string."));
            call.name = value->text;
            haveName = true;
        } else if (name == "args" && !haveArgs) {
            auto value = reader.skipValue();
            if (!value) return core::fail(value.error());
            if (!value->starts_with('[')) return core::fail("The call's args must be an array.");
            call.arguments = *value;
            haveArgs = true;
        } else {
            return core::fail("A call has exactly the members id, name and args, each once.");
        }
    }
    if (auto close = reader.next(); !close) return core::fail(close.error());
    if (auto end = reader.finish(); !end) return core::fail(end.error());
    if (!haveId || !haveName || !haveArgs) return core::fail("A call has exactly the members id, name and args, each once.");
    return call;
}

std::string scriptString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t length = 1;
        if (byte >= 0x80) {
            length = core::validUtf8Length(text);
            if (length == 0) {
                appendUnit(out, core::replacementCharacter);
                length = 1;
            } else {
                const std::uint32_t codePoint = core::decodeUtf8(text.substr(0, length));
                if (codePoint < 0x10000) {
                    appendUnit(out, codePoint);
                } else {
                    appendUnit(out, 0xD800 + ((codePoint - 0x10000) >> 10));
                    appendUnit(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
                }
            }
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || c == '<' || c == '>') {
            appendUnit(out, byte);
        } else {
            out += c;
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string settleScript(std::uint64_t id, const core::Result<std::string>& outcome) {
    return "window.__kelva_settle(" + std::to_string(id) + (outcome ? ",true," : ",false,") +
           scriptString(outcome ? *outcome : outcome.error().message) + ");";
}

core::Result<void> Bindings::add(std::string_view name, NativeFunction function) {
    if (!isBindableName(name)) return core::fail("The name " + std::string(name) + " cannot be bound.");
    if (contains(name)) return core::fail("The name " + std::string(name) + " is already bound.");
    if (!function) return core::fail("No function was given for " + std::string(name) + ".");
    functions_.emplace(std::string(name), std::move(function));
    return {};
}

bool Bindings::contains(std::string_view name) const { return functions_.find(name) != functions_.end(); }

std::optional<std::string> Bindings::handle(std::string_view message) const {
    auto call = parseCallMessage(message);
    if (!call) return std::nullopt;
    const auto found = functions_.find(call->name);
    if (found == functions_.end()) return settleScript(call->id, core::fail("The page called a function that is not bound."));
    return settleScript(call->id, found->second(call->arguments));
}

}  // namespace kelva::host
