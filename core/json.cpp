#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/json_reader.hpp"
#include "core/utf.hpp"

namespace kelva::core::json {
namespace {

// ---------------------------------------------------------------------------------------
// The serialised fields of each record, in declaration order. The names are the JSON
// member names; the same lists drive writing and reading.

template <class T, class R>
concept recordOf = std::same_as<std::remove_const_t<T>, R>;

template <recordOf<Profile> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Name", r.Name);
    visit("Preset", r.Preset);
    visit("Custom", r.Custom);
}

template <recordOf<Game> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Name", r.Name);
    visit("ID", r.ID);
    visit("Profile", r.Profile);
}

template <recordOf<Stats> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("FPS", r.FPS);
    visit("Low", r.Low);
    visit("Seconds", r.Seconds);
}

template <recordOf<Run> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Game", r.Game);
    visit("Scenario", r.Scenario);
    visit("Build", r.Build);
    visit("Preset", r.Preset);
    visit("Date", r.Date);
    visit("Stats", r.Stats);
    visit("Ping", r.Ping);
}

template <recordOf<Comparison> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("A", r.A);
    visit("B", r.B);
    visit("Changed", r.Changed);
}

template <recordOf<State> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("SettingsBuild", r.SettingsBuild);
    visit("Active", r.Active);
    visit("Profiles", r.Profiles);
    visit("Games", r.Games);
    visit("History", r.History);
    visit("Pending", r.Pending);
}

// `dir` is where the Player lives on this machine; it never leaves the process.
template <recordOf<Player> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Build", r.Build);
    visit("Running", r.Running);
    visit("External", r.External);
    visit("Uncertain", r.Uncertain);
    visit("PID", r.PID);
}

template <recordOf<Option> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Key", r.Key);
    visit("Label", r.Label);
    visit("Group", r.Group);
    visit("Permission", r.Permission);
    visit("Evidence", r.Evidence);
    visit("Values", r.Values);
    visit("Deprecated", r.Deprecated);
}

template <recordOf<Catalog> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Options", r.Options);
    visit("Performance", r.Performance);
    visit("Balanced", r.Balanced);
}

template <recordOf<Finding> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Key", r.Key);
    visit("Value", r.Value);
    visit("Status", r.Status);
}

template <recordOf<Inspection> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Findings", r.Findings);
    visit("Accepted", r.Accepted);
}

template <recordOf<Status> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Player", r.Player);
    visit("Catalog", r.Catalog);
    visit("Available", r.Available);
    visit("Tool", r.Tool);
    visit("Launched", r.Launched);
    visit("Result", r.Result);
    visit("Capturing", r.Capturing);
    visit("Elapsed", r.Elapsed);
    visit("Failure", r.Failure);
}

template <recordOf<Request> R, class Visit>
void fields(R& r, Visit&& visit) {
    visit("Action", r.Action);
    visit("Game", r.Game);
    visit("Scenario", r.Scenario);
    visit("Text", r.Text);
    visit("Safe", r.Safe);
    visit("Confirm", r.Confirm);
    visit("Changed", r.Changed);
    visit("Ping", r.Ping);
    visit("State", r.State);
}

struct AnyField {
    void operator()(std::string_view, const auto&) const {}
};

template <class R>
concept Record = requires(R& record) { fields(record, AnyField{}); };

// ---------------------------------------------------------------------------------------
// Writing

constexpr std::string_view lineSeparator = "\xE2\x80\xA8";       // U+2028
constexpr std::string_view paragraphSeparator = "\xE2\x80\xA9";  // U+2029

// The ASCII characters written as they are. The HTML-special ones are escaped as well, so
// that a text can be placed into a page without changing its meaning.
constexpr std::array<bool, 128> plainAscii = [] {
    std::array<bool, 128> plain{};
    for (std::size_t c = 0x20; c < plain.size(); ++c) plain[c] = true;
    for (const char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

// The length of the character at the start of `text` when it is written as it is, else 0.
std::size_t plainLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return plainAscii[lead] ? 1 : 0;
    const std::size_t length = validUtf8Length(text);
    const auto character = text.substr(0, length);
    return character == lineSeparator || character == paragraphSeparator ? 0 : length;
}

// Writes the escape for the character at the start of `text`, which is not plain, and
// returns how many bytes it stood for. A byte that starts no valid character becomes
// U+FFFD, one per byte.
std::size_t appendEscape(std::string& out, std::string_view text) {
    if (text.starts_with(lineSeparator)) {
        out += "\\u2028";
        return lineSeparator.size();
    }
    if (text.starts_with(paragraphSeparator)) {
        out += "\\u2029";
        return paragraphSeparator.size();
    }
    const auto c = static_cast<unsigned char>(text[0]);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        if (c >= 0x80) {
            out += "\\ufffd";
        } else {
            constexpr std::string_view hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return 1;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t copied = 0;  // the text before this index is already in `out`
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = plainLength(text.substr(i))) {
            i += length;
            continue;
        }
        out += text.substr(copied, i - copied);
        i += appendEscape(out, text.substr(i));
        copied = i;
    }
    out += text.substr(copied);
    out += '"';
}

// `scientific` is the shortest round-trip form "d.ddde±XX". Exponents keep two digits,
// except that a negative one-digit exponent loses its zero: 1e-7, 2.5e-10, 1e+21.
void appendExponentForm(std::string& out, std::string_view scientific) {
    const auto e = scientific.find('e');
    const auto exponent = scientific.substr(e + 1);
    out += scientific.substr(0, e + 1);
    if (exponent.starts_with("-0")) {
        out += '-';
        out += exponent.substr(2);
    } else {
        out += exponent;
    }
}

// The same shortest digits without exponent, padded with zeros: 143.5, 60, 0.000001,
// 123456789012345680000. (to_chars' own fixed form would print the exact binary value of
// a large number instead, which is a different text.)
void appendPlainForm(std::string& out, std::string_view scientific) {
    const auto e = scientific.find('e');
    auto mantissa = scientific.substr(0, e);
    if (mantissa.starts_with('-')) {
        out += '-';
        mantissa.remove_prefix(1);
    }
    const char first = mantissa[0];
    const auto rest = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view{};  // after the point
    auto exponentText = scientific.substr(e + 1);
    if (exponentText.starts_with('+')) exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += first;
        out += rest;
        return;
    }
    const auto wholeDigits = static_cast<std::size_t>(exponent);  // after the first digit
    out += first;
    if (rest.size() <= wholeDigits) {
        out += rest;
        out.append(wholeDigits - rest.size(), '0');
    } else {
        out += rest.substr(0, wholeDigits);
        out += '.';
        out += rest.substr(wholeDigits);
    }
}

// A finite number as the shortest decimal that reads back as the same double: without
// exponent for zero and magnitudes from 1e-6 up to 1e21, with one otherwise.
void appendNumber(std::string& out, double number) {
    if (number == 0) {
        out += std::signbit(number) ? "-0" : "0";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(std::begin(buffer), std::end(buffer), number, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const double magnitude = std::fabs(number);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        appendExponentForm(out, scientific);
    } else {
        appendPlainForm(out, scientific);
    }
}

template <std::integral I>
void appendInteger(std::string& out, I number) {
    char buffer[24];
    const auto end = std::to_chars(std::begin(buffer), std::end(buffer), number).ptr;
    out.append(buffer, end);
}

class Writer {
public:
    explicit Writer(Layout layout) : indented_(layout == Layout::indented) {}

    void write(const std::string& text) { appendQuoted(out_, text); }
    void write(bool flag) { out_ += flag ? "true" : "false"; }
    void write(std::uint32_t number) { appendInteger(out_, number); }
    void write(std::int64_t number) { appendInteger(out_, number); }

    void write(double number) {
        if (!std::isfinite(number)) {
            if (!notFinite_) notFinite_ = field_;
            return;
        }
        appendNumber(out_, number);
    }

    template <class T>
    void write(const std::optional<T>& value) {
        if (value) {
            write(*value);
        } else {
            out_ += "null";
        }
    }

    template <class T>
    void write(const std::vector<T>& list) {
        open('[');
        for (const T& element : list) {
            startItem();
            write(element);
        }
        close(']');
    }

    // std::map keeps its keys in ascending byte order, which is the order they are written in.
    template <class V>
    void write(const std::map<std::string, V>& map) {
        open('{');
        for (const auto& [name, value] : map) {
            startMember(name);
            write(value);
        }
        close('}');
    }

    template <Record R>
    void write(const R& record) {
        open('{');
        fields(record, [this](std::string_view name, const auto& value) {
            startMember(name);
            field_ = name;
            write(value);
        });
        close('}');
    }

    Result<std::string> result() && {
        if (notFinite_)
            return fail("The value of " + std::string(*notFinite_) +
                        " is not a finite number, so it cannot be written as JSON.");
        return std::move(out_);
    }

private:
    void open(char bracket) {
        out_ += bracket;
        ++depth_;
    }

    void close(char bracket) {
        --depth_;
        if (!justOpened()) newLine();
        out_ += bracket;
    }

    void startItem() {
        if (!justOpened()) out_ += ',';
        newLine();
    }

    void startMember(std::string_view name) {
        startItem();
        appendQuoted(out_, name);
        out_ += indented_ ? ": " : ":";
    }

    // No written value ends with an opening bracket, so one at the end of the output means
    // that the innermost array or object has no item yet.
    bool justOpened() const { return out_.back() == '{' || out_.back() == '['; }

    void newLine() {
        if (!indented_) return;
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }

    bool indented_;
    std::size_t depth_ = 0;
    std::string out_;
    std::string_view field_;                    // the member being written
    std::optional<std::string_view> notFinite_;  // the first member whose number is not finite
};

template <class T>
Result<std::string> encodeValue(const T& value, Layout layout) {
    Writer writer(layout);
    writer.write(value);
    return std::move(writer).result();
}

// ---------------------------------------------------------------------------------------
// Reading into records

// What a type error is about: a field, each element of a list field, or each value of a
// map field.
struct Subject {
    enum class Part : unsigned char { whole, element, value };
    std::string_view field;
    Part part = Part::whole;
};

Error typeError(const Reader& reader, Subject subject, std::string_view requirement) {
    std::string problem;
    if (subject.part == Subject::Part::element) problem = "each element of ";
    if (subject.part == Subject::Part::value) problem = "each value of ";
    problem += subject.field;
    problem += ' ';
    problem += requirement;
    return reader.errorAtToken(problem);
}

// Reads the token that starts a field's value. The field is first reset to its empty
// value: that is what null leaves it at, and a repeated member replaces what came before.
template <class T>
Result<Token> startField(Reader& reader, T& field) {
    field = T{};
    return reader.next();
}

Result<void> readClose(Reader& reader) {
    if (const auto token = reader.next(); !token) return fail(token.error());
    return {};
}

Result<void> skip(Reader& reader) {
    if (const auto skipped = reader.skipValue(); !skipped) return fail(skipped.error());
    return {};
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The exponent of a number literal, held within a range far beyond any double's.
long long exponentOf(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    long long exponent = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), exponent).ec != std::errc{}) exponent = 1'000'000'000;
    return negative ? -exponent : exponent;
}

// A literal that from_chars finds out of range is either beyond the largest double or
// closer to zero than the smallest; the decimal exponent of its first significant digit
// tells which.
bool isBelowDoubleRange(std::string_view literal) {
    if (literal.starts_with('-')) literal.remove_prefix(1);
    const auto exponentStart = literal.find_first_of("eE");
    const auto mantissa = literal.substr(0, exponentStart);
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;  // all zeros
    const long long lead = first < point ? static_cast<long long>(point - first) - 1
                                         : -static_cast<long long>(first - point);
    const long long exponent =
        exponentStart == std::string_view::npos ? 0 : exponentOf(literal.substr(exponentStart + 1));
    return lead + exponent < 0;
}

// Like a parse of the same literal into a double: too large fails, too small reads as zero.
Result<double> toDouble(const Reader& reader, std::string_view literal, Subject subject) {
    double number = 0;
    if (std::from_chars(literal.data(), literal.data() + literal.size(), number).ec == std::errc{}) return number;
    if (isBelowDoubleRange(literal)) return literal.starts_with('-') ? -0.0 : 0.0;
    return fail(typeError(reader, subject, "is too large for a 64-bit floating-point number."));
}

Result<void> read(Reader& reader, std::string& text, Subject subject);
Result<void> read(Reader& reader, bool& flag, Subject subject);
Result<void> read(Reader& reader, double& number, Subject subject);
Result<void> read(Reader& reader, std::optional<double>& number, Subject subject);
Result<void> read(Reader& reader, Flags& flags, Subject subject);
template <class T>
Result<void> read(Reader& reader, List<T>& list, Subject subject);
template <Record R>
Result<void> read(Reader& reader, std::optional<R>& record, Subject subject);
template <Record R>
Result<void> read(Reader& reader, R& record, Subject subject);
template <Record R>
Result<void> readMembers(Reader& reader, R& record);

Result<void> read(Reader& reader, std::string& text, Subject subject) {
    const auto token = startField(reader, text);
    if (!token) return fail(token.error());
    switch (token->kind) {
    case TokenKind::null: return {};
    case TokenKind::string: text = token->text; return {};
    default: return fail(typeError(reader, subject, "must be a string."));
    }
}

Result<void> read(Reader& reader, bool& flag, Subject subject) {
    const auto token = startField(reader, flag);
    if (!token) return fail(token.error());
    switch (token->kind) {
    case TokenKind::null: return {};
    case TokenKind::boolean: flag = token->text == "true"; return {};
    default: return fail(typeError(reader, subject, "must be true or false."));
    }
}

Result<void> read(Reader& reader, double& number, Subject subject) {
    const auto token = startField(reader, number);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::number) return fail(typeError(reader, subject, "must be a number."));
    const auto value = toDouble(reader, token->text, subject);
    if (!value) return fail(value.error());
    number = *value;
    return {};
}

Result<void> read(Reader& reader, std::optional<double>& number, Subject subject) {
    const auto token = startField(reader, number);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::number) return fail(typeError(reader, subject, "must be a number."));
    const auto value = toDouble(reader, token->text, subject);
    if (!value) return fail(value.error());
    number = *value;
    return {};
}

Result<void> read(Reader& reader, Flags& flags, Subject subject) {
    const auto token = startField(reader, flags);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::beginObject) return fail(typeError(reader, subject, "must be an object."));
    auto& map = flags.emplace();
    while (reader.more()) {
        const auto name = reader.next();
        if (!name) return fail(name.error());
        std::string key(name->text);
        std::string value;
        if (auto valueRead = read(reader, value, Subject{subject.field, Subject::Part::value}); !valueRead)
            return valueRead;
        map.insert_or_assign(std::move(key), std::move(value));
    }
    return readClose(reader);
}

template <class T>
Result<void> read(Reader& reader, List<T>& list, Subject subject) {
    const auto token = startField(reader, list);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::beginArray) return fail(typeError(reader, subject, "must be an array."));
    auto& elements = list.emplace();
    while (reader.more()) {
        if (auto element = read(reader, elements.emplace_back(), Subject{subject.field, Subject::Part::element});
            !element)
            return element;
    }
    return readClose(reader);
}

template <Record R>
Result<void> read(Reader& reader, std::optional<R>& record, Subject subject) {
    const auto token = startField(reader, record);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::beginObject) return fail(typeError(reader, subject, "must be an object."));
    return readMembers(reader, record.emplace());
}

template <Record R>
Result<void> read(Reader& reader, R& record, Subject subject) {
    const auto token = startField(reader, record);
    if (!token) return fail(token.error());
    if (token->kind == TokenKind::null) return {};
    if (token->kind != TokenKind::beginObject) return fail(typeError(reader, subject, "must be an object."));
    return readMembers(reader, record);
}

// A member goes to the field of exactly its name, else to the field whose name differs
// only in the case of ASCII letters; any other member is skipped, value and all.
template <Record R>
Result<void> readMember(Reader& reader, R& record, std::string_view name) {
    std::optional<Result<void>> outcome;
    // `name` may point into the reader's scratch text, which reading the value overwrites;
    // it is not looked at again once a field has been read.
    const auto readFieldWhere = [&](auto matches) {
        fields(record, [&](std::string_view field, auto& value) {
            if (!outcome && matches(field)) outcome = read(reader, value, Subject{field});
        });
    };
    readFieldWhere([name](std::string_view field) { return field == name; });
    if (!outcome) readFieldWhere([name](std::string_view field) { return equalIgnoringAsciiCase(field, name); });
    return outcome ? *outcome : skip(reader);
}

// The members of an object whose opening brace has been read, up to its closing brace.
template <Record R>
Result<void> readMembers(Reader& reader, R& record) {
    while (reader.more()) {
        const auto name = reader.next();
        if (!name) return fail(name.error());
        if (auto member = readMember(reader, record, name->text); !member) return member;
    }
    return readClose(reader);
}

template <Record R>
Result<R> decodeRecord(std::string_view text, std::string_view what) {
    Reader reader(text);
    R record;
    if (auto value = read(reader, record, Subject{what}); !value) return fail(value.error());
    if (auto end = reader.finish(); !end) return fail(end.error());
    return record;
}

}  // namespace

Result<std::string> encode(const State& value, Layout layout) {
    return encodeValue(value, layout);
}

Result<std::string> encode(const Status& value, Layout layout) {
    return encodeValue(value, layout);
}

Result<std::string> encode(const Inspection& value, Layout layout) {
    return encodeValue(value, layout);
}

Result<std::string> encode(const Flags& value, Layout layout) {
    return encodeValue(value, layout);
}

std::string quote(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

Result<State> decodeState(std::string_view text) {
    return decodeRecord<State>(text, "the state");
}

Result<Request> decodeRequest(std::string_view text) {
    return decodeRecord<Request>(text, "the request");
}

Result<std::string> decodeString(std::string_view text) {
    Reader reader(text);
    const auto token = reader.next();
    if (!token) return fail(token.error());
    if (token->kind != TokenKind::string) return fail(reader.errorAtToken("the text must be a string."));
    std::string decoded(token->text);
    if (auto end = reader.finish(); !end) return fail(end.error());
    return decoded;
}

Result<std::vector<std::string_view>> arrayElements(std::string_view text) {
    Reader reader(text);
    const auto token = reader.next();
    if (!token) return fail(token.error());
    if (token->kind != TokenKind::beginArray) return fail(reader.errorAtToken("the text must be an array."));
    std::vector<std::string_view> elements;
    while (reader.more()) {
        const auto element = reader.skipValue();
        if (!element) return fail(element.error());
        elements.push_back(*element);
    }
    if (auto close = readClose(reader); !close) return fail(close.error());
    if (auto end = reader.finish(); !end) return fail(end.error());
    return elements;
}

}  // namespace kelva::core::json
