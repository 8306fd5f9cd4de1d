// The binding glue the window hosts share: the messages the page sends, the scripts that
// settle its promises, and the dispatch between them. No window is involved, so these run
// in every build.

#include "host/binding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kelva;
using namespace kelva::host;

// Reads back a string literal as scriptString writes it: the escapes it uses, UTF-16 code
// units joined into UTF-8. Anything else makes the test fail.
std::optional<std::string> readLiteral(std::string_view literal) {
    // The length comes first: it keeps front and back off an empty view, and refuses a lone quote,
    // which would pass as both the opening and the closing one.
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
    literal = literal.substr(1, literal.size() - 2);
    std::string out;
    std::uint32_t high = 0;  // a high surrogate waiting for its pair, or 0
    // Writes one code point as one to four UTF-8 bytes. U+20AC takes the three-byte branch: 0xE0 |
    // 0x02, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    auto append = [&out](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        // A bare quote would end the literal early, and control or non-ASCII bytes should have
        // been escaped. The casts make bytes from 0x80 up compare alike whether char is signed or
        // not.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;
        if (c != '\\') {
            // A high surrogate has to be followed directly by the escape of its low half, so a
            // plain character here means a broken pair.
            if (high) return std::nullopt;
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape. The input "\" comes here, since its
        // last quote was taken for the closing one.
        if (++i == literal.size()) return std::nullopt;
        const char e = literal[i];
        if (e != 'u') {
            if (high) return std::nullopt;
            // These five short escapes are the ones accepted; others that JavaScript knows, such
            // as \b or \/, count as a mismatch.
            if (e == '"' || e == '\\')
                out += e;
            else if (e == 'n')
                out += '\n';
            else if (e == 'r')
                out += '\r';
            else if (e == 't')
                out += '\t';
            else
                return std::nullopt;
            continue;
        }
        if (i + 4 >= literal.size()) return std::nullopt;
        // Each digit shifts the value by four bits: 00e9 goes 0, 0, 14 and then 14 * 16 + 9 = 233,
        // which is U+00E9. Four digits cannot exceed 0xFFFF.
        std::uint32_t unit = 0;
        for (const char h : literal.substr(i + 1, 4)) {
            // Lower-case digits only, as scriptString writes them.
            if (h >= '0' && h <= '9')
                unit = unit * 16 + static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                unit = unit * 16 + static_cast<std::uint32_t>(h - 'a' + 10);
            else
                return std::nullopt;
        }
        // Moves to the last digit; the loop's own increment then steps past it.
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00) {
            // Two high halves in a row can never form a pair. A single one is kept until the next
            // escape, and nothing is written for it yet.
            if (high) return std::nullopt;
            high = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            if (!high) return std::nullopt;
            append(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
        } else {
            if (high) return std::nullopt;
            append(unit);
        }
    }
    // The text ended while a high half was still waiting for its partner.
    if (high) return std::nullopt;
    return out;
}

// The raw bytes passed in, and the complete literal expected back, quotes included.
struct LiteralCase {
    std::string text;
    std::string literal;
};

TEST(Binding, ScriptStringWritesTheseLiterals) {
    const std::vector<LiteralCase> cases = {{"", R"("")"},
                                            {"Invalid document.", R"("Invalid document.")"},
                                            {R"(say "hi")", R"("say \"hi\"")"},
                                            {R"(C:\Users\a)", R"("C:\\Users\\a")"},
                                            {"one\ntwo\r\tthree", R"("one\ntwo\r\tthree")"},
                                            {std::string("a\0b\x1f\x7f", 5), R"("a\u0000b\u001f\u007f")"},
                                            {"</script><script>", R"("\u003c/script\u003e\u003cscript\u003e")"},
                                            {"\xE2\x80\xA8 and \xE2\x80\xA9", R"("\u2028 and \u2029")"},
                                            {"caf\xC3\xA9 \xE2\x82\xAC", R"("caf\u00e9 \u20ac")"},
                                            {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
                                            {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
                                            {"a\xFF"
                                             "b",
                                             R"("a\ufffdb")"},
                                            {"\xE2\x82", R"("\ufffd\ufffd")"},
                                            {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
                                            {"\xC0\xAF", R"("\ufffd\ufffd")"},
                                            {"'`${x}`'", R"("'`${x}`'")"}};
    for (const auto& [text, literal] : cases) EXPECT_EQ(scriptString(text), literal) << literal;
}

TEST(Binding, ScriptStringsAreAsciiAndReadBackExactly) {
    std::vector<std::string> texts = {
        "",
        "Invalid document.",
        "{\"Profiles\":[{\"Name\":\"a \\\"b\\\"\"}],\"Active\":\"x\"}",
        "Unreadable state. Restore a backup in Diagnostics.\nrename a b: Permission denied",
        "\xE2\x80\xA8\xE2\x80\xA9</script>\\u2028",
        "\xF0\x9F\x8E\xAE \xE6\x97\xA5\xE6\x9C\xAC \xD0\xBA",
        std::string(1, '\0') + "\x01\x7f",
    };
    // Every kind of character at every place around the sixteen-byte blocks the writer
    // works in, and then densely, as in a reply of JSON.
    for (const std::string piece :
         {"\"", "\\", "<", ">", "\n", "\x1f", "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        // With 0 to 34 letters in front, the piece starts at each offset of the first two blocks
        // and at the first three of the next. After 14 letters a four-byte character fills bytes
        // 14 to 17 and so crosses a block edge. The letters behind it show that plain copying
        // resumes correctly.
        for (std::size_t before = 0; before <= 34; ++before) texts.push_back(std::string(before, 'x') + piece + "yz");
        std::string dense;
        // The gaps run through 0 to 4 letters, so pieces sit directly side by side as well as at
        // changing distances.
        for (int i = 0; i < 40; ++i) dense += piece + std::string(static_cast<std::size_t>(i % 5), 'k');
        texts.push_back(dense);
    }
    for (const auto& text : texts) {
        const std::string literal = scriptString(text);
        for (const char c : literal) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << literal;
        // An HTML parser ends a script element at its closing tag even inside a string literal, so
        // this pair of characters must not survive.
        EXPECT_EQ(literal.find("</"), std::string::npos);
        EXPECT_EQ(readLiteral(literal), text) << literal;
    }
}

// The reply travels as a string literal and not as a JavaScript value: a null reply arrives as the
// text "null", an empty one as "". Line breaks in an error are escaped, so the script stays on one
// line.
TEST(Binding, SettleScriptsResolveWithTheReplyAndRejectWithTheErrorText) {
    EXPECT_EQ(settleScript(1, std::string(R"({"Active":"Default"})")),
              R"(window.__kelva_settle(1,true,"{\"Active\":\"Default\"}");)");
    EXPECT_EQ(settleScript(2, std::string("null")), R"(window.__kelva_settle(2,true,"null");)");
    EXPECT_EQ(settleScript(3, std::string()), R"(window.__kelva_settle(3,true,"");)");
    EXPECT_EQ(settleScript(4, core::fail("Invalid document.")),
              R"(window.__kelva_settle(4,false,"Invalid document.");)");
    EXPECT_EQ(settleScript(5, core::fail("First \"one\".\nSecond one.")),
              R"(window.__kelva_settle(5,false,"First \"one\".\nSecond one.");)");
    // This id is 2^53 - 1, the largest integer up to which a JavaScript number is exact, and it
    // must be printed digit for digit.
    EXPECT_EQ(settleScript(9007199254740991, core::fail("</script>\xE2\x80\xA8")),
              R"(window.__kelva_settle(9007199254740991,false,"\u003c/script\u003e\u2028");)");
}

struct MessageCase {
    std::string message;
    std::uint64_t id;
    std::string name;
    std::string arguments;
};

TEST(Binding, CallMessagesGiveIdNameAndTheExactArguments) {
    const std::vector<MessageCase> cases = {
        {R"({"id":1,"name":"native","args":["abc",{"Action":"load"}]})", 1, "native", R"(["abc",{"Action":"load"}])"},
        {R"({"id":2,"name":"native","args":[]})", 2, "native", "[]"},
        {" { \"args\" : [ 1 , \"]\" ] , \"name\" : \"f\" , \"id\" : 42 } ", 42, "f", R"([ 1 , "]" ])"},
        {R"({"id":9007199254740991,"name":"native","args":[null,"\"\n\u2028</script>"]})", 9007199254740991, "native",
         R"([null,"\"\n\u2028</script>"])"},
        {"{\"id\":3,\"name\":\"n\\u0061tive\",\"args\":[\"\xE2\x80\xA8\"]}", 3, "native", "[\"\xE2\x80\xA8\"]"}};
    for (const auto& [message, id, name, arguments] : cases) {
        auto call = parseCallMessage(message);
        ASSERT_TRUE(call) << message << ": " << call.error().message;
        EXPECT_EQ(call->id, id) << message;
        EXPECT_EQ(call->name, name) << message;
        EXPECT_EQ(call->arguments, arguments) << message;
    }
}

// An id is a plain decimal integer from 1 to 9007199254740991. So 1e3 is refused although its
// value is whole, and 9007199254740992 is one too many. The three members must each appear once,
// spelled exactly, with nothing beside them or after the object.
TEST(Binding, MalformedCallMessagesAreRefused) {
    const std::vector<std::string> cases = {"",
                                            "null",
                                            "[1,\"native\",[]]",
                                            R"({"id":1,"name":"native"})",
                                            R"({"id":1,"args":[]})",
                                            R"({"name":"native","args":[]})",
                                            R"({"id":0,"name":"native","args":[]})",
                                            R"({"id":-1,"name":"native","args":[]})",
                                            R"({"id":1.5,"name":"native","args":[]})",
                                            R"({"id":1e3,"name":"native","args":[]})",
                                            R"({"id":01,"name":"native","args":[]})",
                                            R"({"id":"1","name":"native","args":[]})",
                                            R"({"id":9007199254740992,"name":"native","args":[]})",
                                            R"({"id":1,"name":7,"args":[]})",
                                            R"({"id":1,"name":"native","args":{}})",
                                            R"({"id":1,"name":"native","args":"[]"})",
                                            R"({"id":1,"id":2,"name":"native","args":[]})",
                                            R"({"id":1,"name":"native","args":[],"extra":0})",
                                            R"({"id":1,"name":"native","args":[]} x)",
                                            R"({"id":1,"name":"native","args":[})",
                                            R"({"ID":1,"name":"native","args":[]})"};
    for (const auto& message : cases) EXPECT_FALSE(parseCallMessage(message)) << message;
}

TEST(Binding, OnlyIdentifiersCanBeBound) {
    for (const char* name : {"native", "_x", "$", "a1", "report_Probe"}) EXPECT_TRUE(isBindableName(name)) << name;
    // The two __kelva_ names are valid identifiers, but the glue uses them itself and a binding
    // would collide with them. The last name has a letter outside ASCII, which is refused even
    // though JavaScript would allow it.
    for (const char* name : {"", "1a", "a-b", "a b", "a.b", "\"", "__kelva_call", "__kelva_settle", "na\xC3\xAFve"})
        EXPECT_FALSE(isBindableName(name)) << name;
}

// The transport deliberately contains a placeholder. Filling in the transport and then searching
// the result for the name would also rewrite that inserted text; replacing in one pass leaves it
// alone.
TEST(Binding, ScriptDefinesTheNameOnTheTransportInOnePass) {
    const std::string script = bindingScript("native", "function (m) { send('__NAME__', m); }");
    EXPECT_NE(script.find(R"(var name = "native";)"), std::string::npos);
    EXPECT_NE(script.find("var post = function (m) { send('__NAME__', m); };"), std::string::npos);
    EXPECT_EQ(script.find("__POST__"), std::string::npos);
    // The only __NAME__ left is the one inside the inserted transport.
    const auto first = script.find("__NAME__");
    // The assertion stops the test when nothing is found, since first + 1 would wrap to 0 and the
    // next search would start over.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(script.find("__NAME__", first + 1), std::string::npos);
    // The settling function and the message members are the ones the native side uses.
    EXPECT_NE(script.find(R"(Object.defineProperty(window, "__kelva_settle")"), std::string::npos);
    // These keys have to match what parseCallMessage accepts, or every call from the page would be
    // refused.
    EXPECT_NE(script.find("JSON.stringify({ id: id, name: fn, args: args })"), std::string::npos);
}

TEST(Binding, CallsReachTheirFunctionAndSettleTheirOwnPromise) {
    Bindings bindings;
    std::vector<std::string> seen;
    ASSERT_TRUE(bindings.add("native", [&seen](std::string_view arguments) -> core::Result<std::string> {
        // Copied into a string, because the argument is a view that need not outlive the call.
        seen.emplace_back(arguments);
        if (arguments.find("bad") != std::string_view::npos) return core::fail("Invalid document.");
        return std::string(R"({"Text":"a \"quoted\"\nline"})");
    }));
    ASSERT_TRUE(
        bindings.add("report", [](std::string_view) -> core::Result<std::string> { return std::string("null"); }));

    // The reply is JSON text that already has escapes, and the literal escapes them once more: \"
    // becomes \\\" and \n becomes \\n.
    EXPECT_EQ(bindings.handle(R"({"id":1,"name":"native","args":["good",{"Action":"load"}]})"),
              R"(window.__kelva_settle(1,true,"{\"Text\":\"a \\\"quoted\\\"\\nline\"}");)");
    EXPECT_EQ(bindings.handle(R"({"id":2,"name":"native","args":["bad",{}]})"),
              R"(window.__kelva_settle(2,false,"Invalid document.");)");
    EXPECT_EQ(bindings.handle(R"({"id":3,"name":"report","args":[]})"), R"(window.__kelva_settle(3,true,"null");)");
    // The message is well formed, so its id is known and the promise can be rejected; leaving it
    // out would keep the page waiting.
    EXPECT_EQ(bindings.handle(R"({"id":4,"name":"other","args":[]})"),
              R"(window.__kelva_settle(4,false,"The page called a function that is not bound.");)");
    // Without a well-formed call there is no promise to settle, and nothing runs.
    EXPECT_EQ(bindings.handle(R"({"id":5,"name":"native"})"), std::nullopt);
    EXPECT_EQ(bindings.handle("not json"), std::nullopt);

    // Both native calls arrived in order with their whole argument array as text, the failing one
    // included. The unbound and malformed messages left no trace.
    EXPECT_EQ(seen, (std::vector<std::string>{R"(["good",{"Action":"load"}])", R"(["bad",{}])"}));
}

// A refused add returns false and registers nothing, whether the name is taken, is not an
// identifier, or comes with an empty function.
TEST(Binding, ANameIsBoundOnce) {
    Bindings bindings;
    const NativeFunction echo = [](std::string_view arguments) -> core::Result<std::string> {
        return std::string(arguments);
    };
    EXPECT_TRUE(bindings.add("native", echo));
    EXPECT_FALSE(bindings.add("native", echo));
    EXPECT_FALSE(bindings.add("not a name", echo));
    // The name itself is a valid identifier here, so the refusal is due to the function, which
    // holds nothing to call.
    EXPECT_FALSE(bindings.add("empty", NativeFunction()));
    EXPECT_TRUE(bindings.contains("native"));
    EXPECT_FALSE(bindings.contains("empty"));
}

}  // namespace
