#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/byte_scan.hpp"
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
concept Record = requires(R& record) {
    fields(record, AnyField{});
};

// ---------------------------------------------------------------------------------------
// Writing

constexpr std::string_view lineSeparator = "\xE2\x80\xA8";       // U+2028
constexpr std::string_view paragraphSeparator = "\xE2\x80\xA9";  // U+2029

// How each ASCII character is written: as it is, or as its escape. The HTML-special ones
// are escaped as well, so that a text can be placed into a page without changing its
// meaning. Every entry is eight bytes, so one store writes any of them.
struct AsciiForm {
    std::array<char, 8> bytes{};
    std::uint8_t length = 0;
};

// A text is written either as a JSON string literal, or nested: as the inside of another
// string literal that holds that one, so each quotation mark and backslash of the literal
// is escaped once more. The bridge harness quotes every reply into its answer line, and a
// reply of megabytes is written nested in one pass rather than written and then quoted.
// A quotation mark or a backslash in a text is written after one backslash, or after three
// when nested.
template <bool nested>
constexpr std::size_t backslashes = nested ? 3 : 1;

// A character's form as written: as it is, or nested, with each backslash and quotation
// mark of it escaped once more.
template <bool nested>
constexpr AsciiForm formOf(std::string_view written) {
    AsciiForm form;
    for (const char c : written) {
        if (nested && (c == '\\' || c == '"')) form.bytes[form.length++] = '\\';
        form.bytes[form.length++] = c;
    }
    return form;
}

template <bool nested>
constexpr std::array<AsciiForm, 128> asciiForms = [] {
    std::array<AsciiForm, 128> forms{};
    const auto set = [&forms](std::size_t c, std::string_view written) { forms[c] = formOf<nested>(written); };
    constexpr std::string_view hex = "0123456789abcdef";
    for (std::size_t c = 0; c < forms.size(); ++c) {
        if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            set(c, std::string_view(escape, sizeof escape));
        } else {
            const char plain[] = {static_cast<char>(c)};
            set(c, std::string_view(plain, 1));
        }
    }
    set('\b', "\\b");
    set('\f', "\\f");
    set('\n', "\\n");
    set('\r', "\\r");
    set('\t', "\\t");
    set('"', "\\\"");
    set('\\', "\\\\");
    set('<', "\\u003c");
    set('>', "\\u003e");
    set('&', "\\u0026");
    return forms;
}();

// Writes an ASCII character by its form above; the store may write up to eight bytes.
template <bool nested>
void putAscii(char*& to, unsigned char c) {
    std::memcpy(to, asciiForms<nested>[c].bytes.data(), 8);
    to += asciiForms<nested>[c].length;
}

// Writes the character outside ASCII at the start of `text` at `to` and returns how many
// bytes of `text` it stood for: a valid character as it is (U+2028 and U+2029 escaped), a
// byte that starts no valid character as U+FFFD, one per byte. It writes at most seven bytes
// for each byte it stands for.
template <bool nested>
std::size_t putNonAscii(char*& to, std::string_view text) {
    const std::size_t length = validUtf8Length(text);
    const auto character = text.substr(0, length);
    std::string_view written = character;
    if (length == 0) {
        written = "\\ufffd";
    } else if (character == lineSeparator) {
        written = "\\u2028";
    } else if (character == paragraphSeparator) {
        written = "\\u2029";
    }
    if (nested && written != character) *to++ = '\\';
    to = std::ranges::copy(written, to).out;
    return std::max<std::size_t>(length, 1);
}

// Bit i is set when byte i of the sixteen at `from` is not written as it is: a control
// character, one of " \\ < > &, or a byte outside ASCII (written as it is only as part of
// a valid character other than U+2028 and U+2029).
[[gnu::always_inline]] inline unsigned specialBytes(const char* from) {
    return markedBytes<'"', '\\', '<', '>', '&'>(from);
}
[[gnu::always_inline]] inline unsigned specialBytes(std::uint64_t low, std::uint64_t high) {
    return markedBytes<'"', '\\', '<', '>', '&'>(low, high);
}

// Writes the first `count` (1 to 16) of the sixteen bytes at `block`, some of which need
// an escape (marked in `special`), and returns how many bytes of the text they stood for:
// `count`, or more when a character outside ASCII begins among them and ends after them,
// of which `available` bytes are there. After each escape the rest of the block is stored
// again whole, so plain bytes are never copied one at a time however densely the escapes
// come; a store may write up to sixteen bytes ahead.
template <bool nested>
std::size_t putEscapedBlock(char*& to, const char* block, unsigned special, std::size_t count, std::size_t available) {
    std::array<char, 32> bytes{};  // the block and room after it, to store its rest at once from any point
    std::memcpy(bytes.data(), block, 16);
    std::memcpy(to, bytes.data(), 16);
    std::size_t done = 0;  // bytes of the block written so far
    while (special != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(special));
        to += at - done;
        const auto c = static_cast<unsigned char>(block[at]);
        if (c >= 0x80) return at + putNonAscii<nested>(to, std::string_view(block + at, available - at));
        putAscii<nested>(to, c);
        done = at + 1;
        special &= special - 1;
        if (done == count) return count;
        std::memcpy(to, bytes.data() + done, 16);
    }
    to += count - done;
    return count;
}

// Writes the first `count` (1 to 16) of the sixteen bytes at `block` with a backslash
// before each one marked in `marked`, all of them quotation marks or backslashes. A JSON
// text quoted as a string is mostly these, so they get the shortest path; a store may
// write up to sixteen bytes ahead.
template <bool nested>
[[gnu::always_inline]] inline void putBackslashed(char*& to, const char* block, unsigned marked, std::size_t count) {
    std::array<char, 32> bytes{};  // the block and room after it, to store its rest at once from any point
    std::memcpy(bytes.data(), block, 16);
    std::size_t done = 0;  // bytes of the block written so far
    for (; marked != 0; marked &= marked - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(marked));
        std::memcpy(to, bytes.data() + done, 16);
        to += at - done;
        std::memcpy(to, "\\\\\\", 3);
        to += backslashes<nested>;
        done = at;
    }
    std::memcpy(to, bytes.data() + done, 16);
    to += count - done;
}

// Writes the 64 bytes at `from` and answers true when the only bytes among them that need
// an escape are quotation marks and backslashes, as in a JSON text quoted whole; answers
// false, having written nothing that counts, otherwise. The rest of the block after each
// backslash is stored again from the text itself, and the loop over the marks ends once per
// 64 bytes rather than once per sixteen. It reads 128 bytes from `from` and may write up to
// 64 bytes ahead.
template <bool nested>
[[gnu::always_inline]] inline bool putBackslashedBlock(char*& to, const char* from) {
    std::uint64_t special = 0;
    std::uint64_t backslashed = 0;
    for (unsigned offset = 0; offset < 64; offset += 16) {
        special |= std::uint64_t{specialBytes(from + offset)} << offset;
        backslashed |= std::uint64_t{equalBytes<'"', '\\'>(from + offset)} << offset;
    }
    if ((special & ~backslashed) != 0) return false;
    std::memcpy(to, from, 64);
    std::size_t done = 0;  // bytes of the block written so far
    for (; special != 0; special &= special - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(special));
        to += at - done;
        std::memcpy(to, "\\\\\\", 3);
        to += backslashes<nested>;
        std::memcpy(to, from + at, 64);
        done = at;
    }
    to += 64 - done;
    return true;
}

// Copies `count` (below 16) bytes with two loads and stores that overlap, rather than
// one at a time.
void copyShort(char* to, const char* from, std::size_t count) {
    const auto copyPair = [&]<std::size_t width>() {
        char first[width], last[width];
        std::memcpy(first, from, width);
        std::memcpy(last, from + count - width, width);
        std::memcpy(to, first, width);
        std::memcpy(to + count - width, last, width);
    };
    if (count >= 8) {
        copyPair.template operator()<8>();
    } else if (count >= 4) {
        copyPair.template operator()<4>();
    } else if (count >= 2) {
        copyPair.template operator()<2>();
    } else if (count == 1) {
        *to = *from;
    }
}

// Copies `text` to `to` and returns the end of the copy. Most texts copied whole are short,
// the names of fields and literals, so those take no call.
char* copyText(char* to, std::string_view text) {
    if (text.size() < 16) {
        copyShort(to, text.data(), text.size());
    } else {
        std::memcpy(to, text.data(), text.size());
    }
    return to + text.size();
}

// The most a quoted text can take, nested or not: seven bytes for each of its bytes, the
// quotation marks, and the sixteen that one store may write ahead.
constexpr std::size_t quotedRoom(std::size_t length) { return 7 * length + 20; }

// Writes the first `count` (1 to 16) of the sixteen bytes at `block`, some of which need
// an escape (marked in `special`), and returns how many bytes of the text they stood for,
// of which `available` bytes are there; a store may write up to sixteen bytes ahead.
template <bool nested>
std::size_t putSpecialBlock(char*& to, const char* block, unsigned special, std::size_t count, std::size_t available) {
    if ((special & ~equalBytes<'"', '\\'>(block)) == 0) {
        putBackslashed<nested>(to, block, special, count);
        return count;
    }
    return putEscapedBlock<nested>(to, block, special, count, available);
}

// Writes the `count` (1 to 15) bytes at `from` when none of them needs an escape and
// returns the end, or returns nullptr. Most texts are this short or end in a piece this
// short, so the bytes are gathered straight into two words, by loads that overlap rather
// than read past the text, with plain bytes in what the words have to spare. The stores
// overlap the same way, so they write nothing ahead.
[[gnu::always_inline]] inline char* putPlainShort(char* to, const char* from, std::size_t count) {
    constexpr std::uint64_t plain = 0x6161616161616161;  // "aaaaaaaa"
    if (count >= 8) {
        std::uint64_t first = 0, last = 0;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + count - 8, 8);
        if (specialBytes(first, last) != 0) return nullptr;
        std::memcpy(to, &first, 8);
        std::memcpy(to + count - 8, &last, 8);
    } else if (count >= 4) {
        std::uint32_t first = 0, last = 0;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        if (specialBytes((plain << 32) | first, (plain << 32) | last) != 0) return nullptr;
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
    } else {
        const auto first = static_cast<unsigned char>(from[0]);
        const auto middle = static_cast<unsigned char>(from[count / 2]);
        const auto last = static_cast<unsigned char>(from[count - 1]);
        if (specialBytes((plain << 24) | first | middle << 8 | last << 16, plain) != 0) return nullptr;
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
    return to + count;
}

// The same for 16 to 32 bytes, as two blocks of sixteen that overlap.
[[gnu::always_inline]] inline char* putPlainBlocks(char* to, const char* from, std::size_t count) {
    char first[16], last[16];
    std::memcpy(first, from, 16);
    std::memcpy(last, from + count - 16, 16);
    if ((specialBytes(first) | specialBytes(last)) != 0) return nullptr;
    std::memcpy(to, first, 16);
    std::memcpy(to + count - 16, last, 16);
    return to + count;
}

// Writes the `left` (1 to 15) last bytes of a text, some of which need an escape, a block
// at a time: each padded with plain bytes that are not counted.
template <bool nested>
char* putShortWithEscapes(char* to, const char* from, std::size_t left) {
    while (left != 0) {
        std::array<char, 16> padded;
        padded.fill('a');
        copyShort(padded.data(), from, left);
        const unsigned special = specialBytes(padded.data()) & ((1u << left) - 1);
        std::size_t done = left;
        if (special == 0) {
            std::memcpy(to, padded.data(), 16);
            to += left;
        } else {
            done = putSpecialBlock<nested>(to, padded.data(), special, left, left);
        }
        from += done;
        left -= done;
    }
    return to;
}

// Writes `text` escaped as inside a string literal, without the quotation marks: sixty-four
// bytes at a time where quotation marks and backslashes are their only escapes, else
// sixteen at a time, stored whole when none needs an escape; the last few are gathered and
// stored in two words the same way. It writes at most quotedRoom(text.size()) - 2 bytes.
template <bool nested>
[[gnu::noinline]] char* putEscaped(char* to, std::string_view text) {
    const char* from = text.data();
    std::size_t left = text.size();
    while (left >= 16) {
        if (left >= 128 && putBackslashedBlock<nested>(to, from)) {
            from += 64;
            left -= 64;
            continue;
        }
        const unsigned special = specialBytes(from);
        std::size_t done = 16;
        if (special == 0) {
            std::memcpy(to, from, 16);
            to += 16;
        } else if ((special & ~equalBytes<'"', '\\'>(from)) == 0) {
            // Quotation marks and backslashes alone, as in a JSON text quoted whole: inlined.
            putBackslashed<nested>(to, from, special, 16);
        } else {
            char* out = to;  // only the rare path takes it by reference, so `to` stays a register
            done = putEscapedBlock<nested>(out, from, special, 16, left);
            to = out;
        }
        from += done;
        left -= done;
    }
    if (left != 0) {
        char* const end = putPlainShort(to, from, left);
        to = end ? end : putShortWithEscapes<nested>(to, from, left);
    }
    return to;
}

// A quotation mark as written: escaped when nested.
template <bool nested>
[[gnu::always_inline]] inline char* putQuote(char* to) {
    if constexpr (nested) {
        std::memcpy(to, "\\\"", 2);
        return to + 2;
    }
    *to = '"';
    return to + 1;
}

// putQuoted() for any text.
template <bool nested>
char* putQuotedAny(char* to, std::string_view text) {
    to = putEscaped<nested>(putQuote<nested>(to), text);
    return putQuote<nested>(to);
}

// Writes `text` quoted at `to`, which has quotedRoom(text.size()) bytes of room, and
// returns the end of what it wrote. Most texts are short and plain, so that case is
// inlined where a text is written.
template <bool nested = false>
[[gnu::always_inline]] inline char* putQuoted(char* to, std::string_view text) {
    constexpr std::size_t quote = nested ? 2 : 1;
    char* end = nullptr;
    if (text.size() - 1 < 15) {  // 1 to 15 bytes
        end = putPlainShort(to + quote, text.data(), text.size());
    } else if (text.size() - 16 <= 16) {  // 16 to 32 bytes
        end = putPlainBlocks(to + quote, text.data(), text.size());
    }
    if (end == nullptr) return putQuotedAny<nested>(to, text);
    putQuote<nested>(to);
    return putQuote<nested>(end);
}

// The text of a finite number, at most 32 bytes long.
struct NumberText {
    std::array<char, 32> bytes;
    std::size_t length = 0;

    std::string_view view() const { return {bytes.data(), length}; }
    void add(std::string_view text) {
        std::ranges::copy(text, bytes.begin() + static_cast<std::ptrdiff_t>(length));
        length += text.size();
    }
    void add(char c) { bytes[length++] = c; }
    void addZeros(std::size_t count) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(length), count, '0');
        length += count;
    }
};

// `scientific` is the shortest round-trip form "d.ddde±XX". Exponents keep two digits,
// except that a negative one-digit exponent loses its zero: 1e-7, 2.5e-10, 1e+21.
void addExponentForm(NumberText& out, std::string_view scientific) {
    const auto e = scientific.find('e');
    const auto exponent = scientific.substr(e + 1);
    out.add(scientific.substr(0, e + 1));
    if (exponent.starts_with("-0")) {
        out.add('-');
        out.add(exponent.substr(2));
    } else {
        out.add(exponent);
    }
}

// The same shortest digits without exponent, padded with zeros: 143.5, 60, 0.000001,
// 123456789012345680000. (to_chars' own fixed form would print the exact binary value of
// a large number instead, which is a different text.)
void addPlainForm(NumberText& out, std::string_view scientific) {
    const auto e = scientific.find('e');
    auto mantissa = scientific.substr(0, e);
    if (mantissa.starts_with('-')) {
        out.add('-');
        mantissa.remove_prefix(1);
    }
    const char first = mantissa[0];
    const auto rest = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view{};  // after the point
    auto exponentText = scientific.substr(e + 1);
    if (exponentText.starts_with('+')) exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (exponent < 0) {
        out.add("0.");
        out.addZeros(static_cast<std::size_t>(-exponent - 1));
        out.add(first);
        out.add(rest);
        return;
    }
    const auto wholeDigits = static_cast<std::size_t>(exponent);  // after the first digit
    out.add(first);
    if (rest.size() <= wholeDigits) {
        out.add(rest);
        out.addZeros(wholeDigits - rest.size());
    } else {
        out.add(rest.substr(0, wholeDigits));
        out.add('.');
        out.add(rest.substr(wholeDigits));
    }
}

// The two digits of each number below 100.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// How many decimal digits `number` has: a guess from its bit length, then one comparison.
std::size_t digitCount(std::uint64_t number) {
    static constexpr std::uint64_t powers[] = {
        1,
        10,
        100,
        1000,
        10000,
        100000,
        1000000,
        10000000,
        100000000,
        1000000000,
        10000000000,
        100000000000,
        1000000000000,
        10000000000000,
        100000000000000,
        1000000000000000,
        10000000000000000,
        100000000000000000,
        1000000000000000000,
        10000000000000000000u,
    };
    // Zero is counted as one, as the digit it is written with.
    const std::uint64_t odd = number | 1;
    const auto guess = static_cast<std::size_t>(std::bit_width(odd) * 1233 >> 12);  // 1233 / 4096 ≈ log10(2)
    return guess + (odd >= powers[guess] ? 1 : 0);
}

// Writes the decimal digits of `number` at `to`, two at a time from the last, and returns
// the end.
char* putDigits(char* to, std::uint64_t number) {
    char* const end = to + digitCount(number);
    char* at = end;
    for (; number >= 100; number /= 100) {
        at -= 2;
        std::memcpy(at, &digitPairs[2 * (number % 100)], 2);
    }
    if (number >= 10) {
        std::memcpy(at - 2, &digitPairs[2 * number], 2);
    } else {
        at[-1] = static_cast<char>('0' + number);
    }
    return end;
}

char* putInteger(char* to, std::int64_t number) {
    *to = '-';
    to += number < 0 ? 1 : 0;
    const auto magnitude = static_cast<std::uint64_t>(number);
    return putDigits(to, number < 0 ? 0 - magnitude : magnitude);
}

// Writes x with k decimals if that is its shortest form, and returns the end, or nullptr
// when it is not: m = x·10^k rounded, where m / 10^k reads back as x. Below 2^50 / 10^k
// that test is exact: a double is then finer than a quarter of 10^-k, so at most one
// k-decimal number reads back as x, and x·10^k is computed closely enough to round to it.
template <int k>
char* putDecimals(char* to, double number, double magnitude) {
    constexpr std::uint64_t unit = k == 1 ? 10 : k == 2 ? 100 : 1000;
    constexpr auto power = static_cast<double>(unit);
    // Nearest whole number, by adding a half and cutting: a tie cannot read back as x.
    const auto scaled = static_cast<std::int64_t>(magnitude * power + 0.5);
    if (static_cast<double>(scaled) / power != magnitude) return nullptr;
    *to = '-';
    to += number < 0 ? 1 : 0;
    to = putDigits(to, static_cast<std::uint64_t>(scaled) / unit);
    *to++ = '.';
    const auto fraction = static_cast<std::uint64_t>(scaled) % unit;  // all k digits, zeros too
    if constexpr (k == 1) {
        *to = static_cast<char>('0' + fraction);
    } else if constexpr (k == 2) {
        std::memcpy(to, &digitPairs[2 * fraction], 2);
    } else {
        *to = static_cast<char>('0' + fraction / 100);
        std::memcpy(to + 1, &digitPairs[2 * (fraction % 100)], 2);
    }
    return to + k;
}

// Most measured numbers have one to three decimals (143.5, 60.25). For those the shortest
// form is the least k of putDecimals that fits, found without a general conversion; nullptr
// when x has no such form.
char* putShortDecimal(char* to, double number) {
    constexpr double below = 1125899906842624.0;  // 2^50
    const double magnitude = std::fabs(number);
    if (magnitude >= below / 10) return nullptr;
    if (char* const end = putDecimals<1>(to, number, magnitude)) return end;
    if (magnitude >= below / 100) return nullptr;
    if (char* const end = putDecimals<2>(to, number, magnitude)) return end;
    if (magnitude >= below / 1000) return nullptr;
    return putDecimals<3>(to, number, magnitude);
}

// The shortest decimal of a number with no short form, from its shortest scientific form.
NumberText longNumberText(double number) {
    NumberText out;
    char buffer[32];
    const auto end = std::to_chars(std::begin(buffer), std::end(buffer), number, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const double magnitude = std::fabs(number);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        addExponentForm(out, scientific);
    } else {
        addPlainForm(out, scientific);
    }
    return out;
}

// Kept out of line, so that the common numbers' path has no frame for the long ones.
[[gnu::noinline]] char* putLongNumber(char* to, double number) { return copyText(to, longNumberText(number).view()); }

// The most a finite number's text takes.
constexpr std::size_t numberRoom = 32;

// Writes a finite number as the shortest decimal that reads back as the same double, and
// returns the end: without exponent for zero and magnitudes from 1e-6 up to 1e21, with one
// otherwise. A whole number below 2^53 is its own shortest form, so it is written as an
// integer.
char* putNumber(char* to, double number) {
    constexpr double exactIntegers = 9007199254740992.0;  // 2^53
    // Below 2^53 the conversion to an integer cuts the fraction off exactly, if there is one.
    if (std::fabs(number) < exactIntegers) {
        const auto whole = static_cast<std::int64_t>(number);
        if (static_cast<double>(whole) == number) {
            if (whole == 0 && std::signbit(number)) {  // the integer has lost the sign of -0
                std::memcpy(to, "-0", 2);
                return to + 2;
            }
            return putInteger(to, whole);
        }
    }
    if (char* const end = putShortDecimal(to, number)) return end;
    return putLongNumber(to, number);
}

// The values whose text is bounded by the lengths of the texts in them: texts, numbers,
// and the records with no list or map in them at any depth. Room for all of such a value
// is made at once.
template <class T, class... Types>
constexpr bool oneOf = (std::same_as<T, Types> || ...);
template <class T>
constexpr bool bounded =
    std::is_arithmetic_v<T> || oneOf<T, std::string, std::string_view, Game, Stats, Run, Comparison, Finding, Player>;
template <class T>
constexpr bool bounded<std::optional<T>> = bounded<T>;

// Writes one value into one growing text, through a pointer. The layout is a compile-time
// choice, so the compact form carries no test for line breaks at all. A value whose size
// is bounded (a text, a number, a record of those) is written by put() into room made for
// all of it at once; lists and maps make room for each of their items. Nested, the text is
// written as the inside of a string literal.
template <bool indented, bool nested = false>
class Writer {
public:
    explicit Writer(std::size_t expectedSize) { grow(expectedSize); }

    template <class T>
    requires bounded<T>
    void write(const T& value) { end_ = put(room(bound(value, depth_)), value, depth_); }

    template <class T>
    void write(const std::optional<T>& value) {
        if (value) {
            write(*value);
        } else {
            end_ = putNull(room(4));
        }
    }

    template <class T>
    void write(const std::vector<T>& list) {
        *room(1) = '[';
        ++end_;
        ++depth_;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if constexpr (bounded<T>) {
                char* const to = putItemStart(room(1 + lineRoom(depth_) + bound(list[i], depth_)), i == 0, depth_);
                end_ = put(to, list[i], depth_);
            } else {
                end_ = putItemStart(room(1 + lineRoom(depth_)), i == 0, depth_);
                write(list[i]);
            }
        }
        --depth_;
        end_ = putClose(room(1 + lineRoom(depth_)), ']', !list.empty(), depth_);
    }

    // std::map keeps its keys in ascending byte order, which is the order they are written in.
    template <class V>
    requires bounded<V>
    void write(const std::map<std::string, V>& map) {
        *room(1) = '{';
        ++end_;
        ++depth_;
        bool first = true;
        for (const auto& [name, value] : map) {
            char* to = room(1 + lineRoom(depth_) + bound(name, depth_) + 2 + bound(value, depth_));
            to = putQuoted<nested>(putItemStart(to, first, depth_), name);
            *to++ = ':';
            if constexpr (indented) *to++ = ' ';
            end_ = put(to, value, depth_);
            first = false;
        }
        --depth_;
        end_ = putClose(room(1 + lineRoom(depth_)), '}', !map.empty(), depth_);
    }

    // A record with a list or map in it: room is made for each member.
    template <Record R>
    requires(!bounded<R>) void write(const R& record) {
        *room(1) = '{';
        ++end_;
        ++depth_;
        bool first = true;
        fields(record, [&]<std::size_t size>(const char(&name)[size], const auto& value) {
            using V = std::remove_cvref_t<decltype(value)>;
            if constexpr (bounded<V>) {
                noteMember<V>(name);
                char* const to = putName(room(nameRoom(size, depth_) + bound(value, depth_)), name, first, depth_);
                end_ = put(to, value, depth_);
            } else {
                end_ = putName(room(nameRoom(size, depth_)), name, first, depth_);
                write(value);
            }
            first = false;
        });
        --depth_;
        end_ = putClose(room(1 + lineRoom(depth_)), '}', true, depth_);
    }

    Result<std::string> result() && {
        if (notFinite_)
            return fail("The value of " + std::string(*notFinite_) +
                        " is not a finite number, so it cannot be written as JSON.");
        out_.resize(static_cast<std::size_t>(end_ - out_.data()));
        return std::move(out_);
    }

private:
    // Room that the stores of one piece may write beyond its end.
    static constexpr std::size_t ahead = 32;

    // A line break and the indentation of `depth` levels.
    static constexpr std::size_t lineRoom(std::size_t depth) { return indented ? 1 + 2 * depth : 0; }

    // A member's name with the comma before it and the colon after it.
    static constexpr std::size_t nameRoom(std::size_t size, std::size_t depth) { return size + 6 + lineRoom(depth); }

    // The most that put() writes for each bounded value written at `depth`.
    static std::size_t bound(std::string_view text, std::size_t) { return 7 * text.size() + 4; }
    static std::size_t bound(bool, std::size_t) { return 5; }
    static std::size_t bound(std::uint32_t, std::size_t) { return 10; }
    static std::size_t bound(std::int64_t, std::size_t) { return 20; }
    static std::size_t bound(double, std::size_t) { return numberRoom; }

    template <class T>
    static std::size_t bound(const std::optional<T>& value, std::size_t depth) {
        return value ? bound(*value, depth) : 4;
    }

    // Flattened like put() for records below, so that it comes to a few adds of sizes.
    template <Record R>
    [[gnu::flatten]] static std::size_t bound(const R& record, std::size_t depth) {
        std::size_t total = 2 + lineRoom(depth);
        fields(record, [&]<std::size_t size>(const char(&)[size], const auto& value) {
            total += nameRoom(size, depth + 1) + bound(value, depth + 1);
        });
        return total;
    }

    // Each put() writes a bounded value at `to`, which has room for it, and returns the end.
    [[gnu::always_inline]] char* put(char* to, std::string_view text, std::size_t) {
        return putQuoted<nested>(to, text);
    }

    // Five bytes are stored either way: "false", or "true" and its ending zero.
    char* put(char* to, bool flag, std::size_t) {
        std::memcpy(to, flag ? "true" : "false", 5);
        return to + (flag ? 4 : 5);
    }

    char* put(char* to, std::uint32_t number, std::size_t) { return putDigits(to, number); }
    char* put(char* to, std::int64_t number, std::size_t) { return putInteger(to, number); }

    char* put(char* to, double number, std::size_t) {
        if (!std::isfinite(number)) [[unlikely]] {
            if (!notFinite_) notFinite_ = field_;
            return to;
        }
        return putNumber(to, number);
    }

    template <class T>
    char* put(char* to, const std::optional<T>& value, std::size_t depth) {
        return value ? put(to, *value, depth) : putNull(to);
    }

    // Each bounded record is written by one function with all of its pieces inlined, so
    // that the pointer stays in a register throughout; only the rare paths are calls.
    template <Record R>
    [[gnu::flatten]] char* put(char* to, const R& record, std::size_t depth) {
        *to++ = '{';
        bool first = true;
        fields(record, [&]<std::size_t size>(const char(&name)[size], const auto& value) {
            using V = std::remove_cvref_t<decltype(value)>;
            static_assert(bounded<V>, "a record marked bounded holds only bounded members");
            noteMember<V>(name);
            to = put(putName(to, name, first, depth + 1), value, depth + 1);
            first = false;
        });
        return putClose(to, '}', true, depth);
    }

    static char* putNull(char* to) {
        std::memcpy(to, "null", 4);
        return to + 4;
    }

    // A number's member is named in the error if the number is not finite.
    template <class V, std::size_t size>
    void noteMember(const char (&name)[size]) {
        if constexpr (std::same_as<V, double> || std::same_as<V, std::optional<double>>)
            field_ = std::string_view(name, size - 1);
    }

    static char* putLine(char* to, std::size_t depth) {
        *to++ = '\n';
        constexpr std::string_view spaces = "                ";
        if (2 * depth <= spaces.size()) {
            std::memcpy(to, spaces.data(), spaces.size());
        } else {
            std::fill_n(to, 2 * depth, ' ');
        }
        return to + 2 * depth;
    }

    // The comma before any item but the first, and the line the item starts.
    static char* putItemStart(char* to, bool first, std::size_t depth) {
        *to = ',';
        to += first ? 0 : 1;
        if constexpr (indented) to = putLine(to, depth);
        return to;
    }

    // Field names are the records' own, plain ASCII: they need no escaping.
    template <std::size_t size>
    static char* putName(char* to, const char (&name)[size], bool first, std::size_t depth) {
        to = putQuote<nested>(putItemStart(to, first, depth));
        std::memcpy(to, name, size - 1);
        to = putQuote<nested>(to + size - 1);
        *to = ':';
        to[1] = ' ';
        return to + (indented ? 2 : 1);
    }

    static char* putClose(char* to, char bracket, bool hasItems, std::size_t depth) {
        if constexpr (indented)
            if (hasItems) to = putLine(to, depth);
        *to = bracket;
        return to + 1;
    }

    // Where `length` more bytes can be written, and `ahead` beyond them: the written text is
    // out_[0, end_), the rest of out_ is room.
    char* room(std::size_t length) {
        if (static_cast<std::size_t>(out_.data() + out_.size() - end_) < length + ahead) [[unlikely]]
            grow(length + ahead);
        return end_;
    }

    // The new room is left as it is: only what is written is ever touched, so a large
    // reply does not first fill megabytes of room with zeros. Kept out of line, so that the
    // check in room() is all that each piece inlines.
    [[gnu::noinline]] void grow(std::size_t length) {
        const auto written = static_cast<std::size_t>(end_ ? end_ - out_.data() : 0);
        out_.resize_and_overwrite(std::max(2 * out_.size(), written + length),
                                  [](char*, std::size_t size) { return size; });
        end_ = out_.data() + written;
    }

    std::size_t depth_ = 0;
    std::string out_;
    char* end_ = nullptr;
    std::string_view field_;                     // the member whose number is being written
    std::optional<std::string_view> notFinite_;  // the first member whose number is not finite
};

template <class Form, class T>
Result<std::string> encodeAs(const T& value, std::size_t expectedSize) {
    Form writer(expectedSize);
    writer.write(value);
    return std::move(writer).result();
}

template <class T>
Result<std::string> encodeValue(const T& value, Layout layout, std::size_t expectedSize = 256) {
    if (layout == Layout::indented) return encodeAs<Writer<true>>(value, expectedSize);
    return encodeAs<Writer<false>>(value, expectedSize);
}

template <class T>
Result<std::string> encodeEscapedValue(const T& value, std::size_t expectedSize = 256) {
    return encodeAs<Writer<false, true>>(value, expectedSize);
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
    const long long lead =
        first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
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
        case TokenKind::null:
            return {};
        case TokenKind::string:
            reader.takeString(*token, text);
            return {};
        default:
            return fail(typeError(reader, subject, "must be a string."));
    }
}

Result<void> read(Reader& reader, bool& flag, Subject subject) {
    const auto token = startField(reader, flag);
    if (!token) return fail(token.error());
    switch (token->kind) {
        case TokenKind::null:
            return {};
        case TokenKind::boolean:
            flag = token->text == "true";
            return {};
        default:
            return fail(typeError(reader, subject, "must be true or false."));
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

void appendQuoted(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + quotedRoom(text.size()), [text, start](char* const data, std::size_t) {
        return static_cast<std::size_t>(putQuoted(data + start, text) - data);
    });
}

namespace {

// A state with long lists is written into room made once: a generous guess from its
// lengths, since room that is never written is never touched either.
std::size_t stateRoom(const State& value) {
    std::size_t room = 4096;
    if (value.Profiles)
        for (const Profile& profile : *value.Profiles)
            room += 256 + 128 * (profile.Custom ? profile.Custom->size() : 0);
    room += 256 * (value.Games ? value.Games->size() : 0);
    room += 1024 * (value.History ? value.History->size() : 0);
    return room;
}

// The reply to a large object is mostly its own names and text forms, plus about fifty
// bytes of members around each finding; the room is made once.
std::size_t inspectionRoom(const Inspection& value) {
    const std::size_t texts = value.texts ? value.texts->size() : 0;
    const std::size_t findings = value.Findings ? value.Findings->size() : 0;
    return texts + 64 * findings + 4096;
}

}  // namespace

Result<std::string> encode(const State& value, Layout layout) {
    const std::size_t room = stateRoom(value);
    return encodeValue(value, layout, layout == Layout::indented ? 2 * room : room);
}

Result<std::string> encode(const Status& value, Layout layout) { return encodeValue(value, layout); }

Result<std::string> encode(const Inspection& value, Layout layout) {
    return encodeValue(value, layout, inspectionRoom(value));
}

Result<std::string> encode(const Flags& value, Layout layout) { return encodeValue(value, layout); }

Result<std::string> encodeEscaped(const State& value) { return encodeEscapedValue(value, 2 * stateRoom(value)); }
Result<std::string> encodeEscaped(const Status& value) { return encodeEscapedValue(value); }
Result<std::string> encodeEscaped(const Inspection& value) {
    const std::size_t room = inspectionRoom(value);
    return encodeEscapedValue(value, room + room / 8);
}
Result<std::string> encodeEscaped(const Flags& value) { return encodeEscapedValue(value); }

std::string quote(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

Result<State> decodeState(std::string_view text) { return decodeRecord<State>(text, "the state"); }

Result<Request> decodeRequest(std::string_view text) { return decodeRecord<Request>(text, "the request"); }

Result<std::string> decodeString(std::string_view text) {
    Reader reader(text);
    const auto token = reader.next();
    if (!token) return fail(token.error());
    if (token->kind != TokenKind::string) return fail(reader.errorAtToken("the text must be a string."));
    std::string decoded(token->text);
    if (auto end = reader.finish(); !end) return fail(end.error());
    return decoded;
}

Result<PageCall> decodePageCall(std::string_view text) {
    Reader reader(text);
    const auto open = reader.next();
    if (!open) return fail(open.error());
    if (open->kind != TokenKind::beginArray || !reader.more())
        return fail(reader.errorAtToken("the text must be an array of a token and a request."));
    const auto token = reader.next();
    if (!token) return fail(token.error());
    if (token->kind != TokenKind::string) return fail(reader.errorAtToken("the token must be a string."));
    PageCall call{std::string(token->text), {}};
    if (!reader.more()) return fail(reader.errorAtToken("a request must follow the token."));
    if (auto request = read(reader, call.request, Subject{"the request"}); !request) return fail(request.error());
    if (reader.more()) return fail(reader.errorAtToken("nothing may follow the request."));
    if (auto close = readClose(reader); !close) return fail(close.error());
    if (auto end = reader.finish(); !end) return fail(end.error());
    return call;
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
