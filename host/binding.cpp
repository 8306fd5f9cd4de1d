#include "host/binding.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/byte_scan.hpp"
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

// How each ASCII character is written in a script string literal: as it is, or as its
// escape. '<' and '>' are escaped so that no "</script>" can appear. Every entry is eight
// bytes, so one store writes any of them.
struct AsciiForm {
    std::array<char, 8> bytes{};
    std::uint8_t length = 0;
};

constexpr std::array<AsciiForm, 128> asciiForms = [] {
    std::array<AsciiForm, 128> forms{};
    constexpr std::string_view hex = "0123456789abcdef";
    for (std::size_t c = 0; c < forms.size(); ++c) {
        const bool escaped = c < 0x20 || c == 0x7F || c == '<' || c == '>';
        forms[c].bytes = escaped ? std::array<char, 8>{'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]}
                                 : std::array<char, 8>{static_cast<char>(c)};
        forms[c].length = escaped ? 6 : 1;
    }
    for (const auto& [c, escape] : {std::pair{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}}) {
        forms[static_cast<unsigned char>(c)].bytes = {'\\', escape};
        forms[static_cast<unsigned char>(c)].length = 2;
    }
    return forms;
}();

char* putUnit(char* to, std::uint32_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    *to++ = '\\';
    *to++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *to++ = digits[(unit >> shift) & 15];
    return to;
}

// Writes the character outside ASCII at the start of `text` as \u escapes of its UTF-16
// code units and returns how many bytes it stood for; a byte that starts no valid
// character stands for U+FFFD. At most six bytes are written for each byte.
std::size_t putNonAscii(char*& to, std::string_view text) {
    const std::size_t length = core::validUtf8Length(text);
    if (length == 0) {
        to = putUnit(to, core::replacementCharacter);
        return 1;
    }
    const std::uint32_t codePoint = core::decodeUtf8(text.substr(0, length));
    if (codePoint < 0x10000) {
        to = putUnit(to, codePoint);
    } else {
        to = putUnit(to, 0xD800 + ((codePoint - 0x10000) >> 10));
        to = putUnit(to, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
    return length;
}

// Bit i is set when byte i of the sixteen at `from` is not written as it is.
unsigned specialBytes(const char* from) { return core::markedBytes<'"', '\\', '<', '>', '\x7f'>(from); }

// Writes `text` as a JavaScript string literal at `to`, which has room for six bytes for
// each of its bytes and twenty-four more, and returns the end of what it wrote. Sixteen
// bytes at a time are copied whole when none needs an escape, which is most of a reply.
char* putScriptString(char* to, std::string_view text) {
    *to++ = '"';
    std::size_t done = 0;
    while (done < text.size()) {
        if (text.size() - done >= 16 && specialBytes(text.data() + done) == 0) {
            std::memcpy(to, text.data() + done, 16);
            to += 16;
            done += 16;
            continue;
        }
        const std::size_t end = std::min(done + 16, text.size());
        while (done < end) {
            const auto c = static_cast<unsigned char>(text[done]);
            if (c >= 0x80) {
                done += putNonAscii(to, text.substr(done));
            } else {
                std::memcpy(to, asciiForms[c].bytes.data(), 8);
                to += asciiForms[c].length;
                ++done;
            }
        }
    }
    *to++ = '"';
    return to;
}

void appendScriptString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + 6 * text.size() + 24, [text, start](char* const data, std::size_t) {
        return static_cast<std::size_t>(putScriptString(data + start, text) - data);
    });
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
    if (open->kind != core::json::TokenKind::beginObject)
        return core::fail(reader.errorAtToken("A call must be a JSON object."));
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
            call.arguments = *value;  // a view of the message: a large request is not copied
            haveArgs = true;
        } else {
            return core::fail("A call has exactly the members id, name and args, each once.");
        }
    }
    if (auto close = reader.next(); !close) return core::fail(close.error());
    if (auto end = reader.finish(); !end) return core::fail(end.error());
    if (!haveId || !haveName || !haveArgs)
        return core::fail("A call has exactly the members id, name and args, each once.");
    return call;
}

std::string scriptString(std::string_view text) {
    std::string out;
    appendScriptString(out, text);
    return out;
}

std::string settleScript(std::uint64_t id, const core::Result<std::string>& outcome) {
    const std::string_view text = outcome ? std::string_view(*outcome) : std::string_view(outcome.error().message);
    std::string script = "window.__kelva_settle(" + std::to_string(id) + (outcome ? ",true," : ",false,");
    script.reserve(script.size() + text.size() + 16);
    appendScriptString(script, text);
    script += ");";
    return script;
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
    if (found == functions_.end())
        return settleScript(call->id, core::fail("The page called a function that is not bound."));
    return settleScript(call->id, found->second(call->arguments));
}

}  // namespace kelva::host
