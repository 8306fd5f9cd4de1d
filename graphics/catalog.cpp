#include "graphics/catalog.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_reader.hpp"

namespace kelva::graphics {
namespace {

constexpr std::size_t maxInspectedBytes = 1'048'576;

enum class Status : unsigned char {
    verified,
    allowed,
    unverified,
    unsupported,
    invalid,
    deprecated,
    duplicate,
    conflict,
};

constexpr std::array<std::string_view, 8> statusWords = {"Verified", "Allowed",    "Unverified", "Unsupported",
                                                         "Invalid",  "Deprecated", "Duplicate",  "Conflict"};

core::Result<void> appendTextForm(std::string& out, core::json::Reader& reader, const core::json::Token& first);

// The rest of an array whose opening bracket has been read: "[1 x <nil>]".
core::Result<void> appendArrayForm(std::string& out, core::json::Reader& reader) {
    out += '[';
    for (bool first = true;; first = false) {
        const auto token = reader.next();
        if (!token) return core::fail(token.error());
        if (token->kind == core::json::TokenKind::endArray) break;
        if (!first) out += ' ';
        if (auto element = appendTextForm(out, reader, *token); !element) return element;
    }
    out += ']';
    return {};
}

// The rest of an object whose opening brace has been read: "map[a:x b:2]", the members in
// byte order of their names, those of the same name in input order.
core::Result<void> appendObjectForm(std::string& out, core::json::Reader& reader) {
    std::vector<std::pair<std::string, std::string>> members;  // each name and text form
    for (;;) {
        const auto name = reader.next();
        if (!name) return core::fail(name.error());
        if (name->kind == core::json::TokenKind::endObject) break;
        auto& [memberName, form] = members.emplace_back(name->text, std::string());
        const auto value = reader.next();
        if (!value) return core::fail(value.error());
        if (auto formed = appendTextForm(form, reader, *value); !formed) return formed;
    }
    std::vector<const std::pair<std::string, std::string>*> order;
    order.reserve(members.size());
    for (const auto& member : members) order.push_back(&member);
    // Same names stay in input order, which is address order.
    std::ranges::sort(order,
                      [](const auto* a, const auto* b) { return std::tie(a->first, a) < std::tie(b->first, b); });
    out += "map[";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) out += ' ';
        out += order[i]->first;
        out += ':';
        out += order[i]->second;
    }
    out += ']';
    return {};
}

// The text form of the value whose first token is `first`, read to its end as it is
// written: numbers keep their literal, strings lose their quotes, null is "<nil>", and
// containers are spelled out the way the page shows them.
core::Result<void> appendTextForm(std::string& out, core::json::Reader& reader, const core::json::Token& first) {
    switch (first.kind) {
        case core::json::TokenKind::null:
            out += "<nil>";
            return {};
        case core::json::TokenKind::beginArray:
            return appendArrayForm(out, reader);
        case core::json::TokenKind::beginObject:
            return appendObjectForm(out, reader);
        default:
            out += first.text;
            return {};
    }
}

bool isPlain(core::json::TokenKind kind) {
    return kind == core::json::TokenKind::number || kind == core::json::TokenKind::string ||
           kind == core::json::TokenKind::boolean;
}

// Where one text lies in the texts the inspection keeps.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

std::uint32_t size32(std::size_t size) { return static_cast<std::uint32_t>(size); }

// The kept texts end in this many bytes more, so that eight bytes from anywhere in a name
// can be read at once.
constexpr std::size_t textsPadding = 8;

// The names and text forms of the entries. Nearly all of them are pieces of the input, so
// the input is kept whole and they are pointed at where they lie; the texts the reader
// decoded and the texts made here follow it.
class KeptTexts {
public:
    explicit KeptTexts(std::string_view input) : input_(input) {
        text_.reserve(input.size() + input.size() / 2 + textsPadding);
        text_ = input;
    }

    // A text of the input, or one the reader decoded from it.
    Span add(std::string_view piece) {
        const auto from =
            reinterpret_cast<std::uintptr_t>(piece.data()) - reinterpret_cast<std::uintptr_t>(input_.data());
        if (from >= input_.size()) return addMade(piece);
        return {size32(from), size32(piece.size())};
    }

    // A text made here.
    Span addMade(std::string_view text) {
        const Span span{size32(text_.size()), size32(text.size())};
        text_ += text;
        return span;
    }

    // The texts, followed by their padding.
    std::string release() && {
        text_.append(textsPadding, '\0');
        return std::move(text_);
    }

private:
    std::string_view input_;
    std::string text_;
};

// One entry of the object, in input order.
struct Entry {
    Span name;
    Span value;
    bool plain = false;  // a number, a string or a boolean
};

// Keeps the text form of the value whose first token is `first`: a string, a number or a
// boolean as it lies in the input or as the reader decoded it, anything else as made here.
core::Result<Span> keepTextForm(KeptTexts& texts, core::json::Reader& reader, const core::json::Token& first) {
    if (isPlain(first.kind)) return texts.add(first.text);
    std::string form;
    if (auto formed = appendTextForm(form, reader, first); !formed) return core::fail(formed.error());
    return texts.addMade(form);
}

// The entries of an object whose opening brace has been read, up to its closing brace; the
// names and text forms are kept in `texts`.
core::Result<std::vector<Entry>> readEntries(core::json::Reader& reader, KeptTexts& texts) {
    std::vector<Entry> entries;
    while (reader.more()) {
        Entry entry;
        core::json::Token name, value;
        if (reader.nextPlainMember(name, value)) {
            entry.name = texts.add(name.text);
        } else {
            const auto read = reader.next();
            if (!read) return core::fail(read.error());
            entry.name = texts.add(read->text);  // the token's text lasts only until the reader moves on
            const auto following = reader.next();
            if (!following) return core::fail(following.error());
            value = *following;
        }
        entry.plain = isPlain(value.kind);
        const auto formed = keepTextForm(texts, reader, value);
        if (!formed) return core::fail(formed.error());
        entry.value = *formed;
        entries.push_back(entry);
    }
    return entries;
}

// The entries' names by input position, as views of the kept texts.
class Names {
public:
    Names(const std::vector<Entry>& entries, std::string_view kept) : entries_(entries), kept_(kept.data()) {}

    std::string_view operator()(std::uint32_t position) const {
        const Span name = entries_[position].name;
        return {kept_ + name.offset, name.length};
    }

private:
    const std::vector<Entry>& entries_;
    const char* kept_;
};

// Up to eight bytes of `name` from `offset` on as one number that orders like the bytes,
// missing bytes counting as zeros. `name` lies in the kept texts. The eight are read in one
// load and the bytes past the name cleared, rather than copied in by their length, which
// would leave the load waiting on the copy.
std::uint64_t headOf(std::string_view name, std::size_t offset) {
    if (offset >= name.size()) return 0;
    std::uint64_t head;
    std::memcpy(&head, name.data() + offset, sizeof head);
    if constexpr (std::endian::native == std::endian::little) head = std::byteswap(head);
    const std::size_t missing = 8 - std::min<std::size_t>(name.size() - offset, 8);
    return missing == 0 ? head : head & ~std::uint64_t{0} << 8 * missing;
}

std::uint64_t lowBits(unsigned count) { return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1; }

// The eight bytes at `at` as one number, in the machine's order.
std::uint64_t eightAt(const char* at) {
    std::uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    return eight;
}

// How many bytes, up to `limit`, `a` and `b` share at their start. Eight are compared at a
// time, and the first that differs is found from the bits that do; both lie in the kept
// texts, whose padding lets the last eight run past `limit`.
std::size_t sharedLength(const char* a, const char* b, std::size_t limit) {
    for (std::size_t shared = 0; shared < limit; shared += 8) {
        if (const std::uint64_t differ = eightAt(a + shared) ^ eightAt(b + shared); differ != 0) {
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return std::min<std::size_t>(limit, shared + bit / 8);
        }
    }
    return limit;
}

// Whether `a` and `b` agree on their first `length` bytes, compared eight at a time, the
// last eight ending where the length does; both lie in the kept texts, whose padding lets
// eight bytes be read from anywhere in them.
bool sameStart(const char* a, const char* b, std::size_t length) {
    if (length < 8) {
        if (length == 0) return true;
        const unsigned bits = 8 * static_cast<unsigned>(length);
        const std::uint64_t first = std::endian::native == std::endian::little ? lowBits(bits) : ~lowBits(64 - bits);
        return ((eightAt(a) ^ eightAt(b)) & first) == 0;
    }
    std::uint64_t differ = eightAt(a + length - 8) ^ eightAt(b + length - 8);
    for (std::size_t at = 0; at + 8 < length; at += 8) differ |= eightAt(a + at) ^ eightAt(b + at);
    return differ == 0;
}

// A name's place in the order as one number: some of its bytes, as a number that orders
// like them, above its input position. Positions are unique, so no two keys are equal, and
// ascending keys keep names of the same bytes in input order.
using SortKey = std::uint64_t;

// The names being ordered, and how their keys split into head and position.
struct Ordering {
    Names names;
    unsigned positionBits;  // enough for every input position
    SortKey positionMask = lowBits(positionBits);

    std::uint32_t position(SortKey key) const { return static_cast<std::uint32_t>(key & positionMask); }
    std::uint64_t head(SortKey key) const { return key >> positionBits; }
    SortKey withHead(SortKey key, std::uint64_t head) const { return head << positionBits | position(key); }

    // The bytes of the key's name from `from` on.
    std::string_view rest(SortKey key, std::size_t from) const {
        const std::string_view name = names(position(key));
        return name.substr(std::min(from, name.size()));
    }
};

// Orders the keys by their names' bytes from `from` on; for short runs and ties.
void sortDirectly(std::span<SortKey> keys, Ordering ordering, std::size_t from) {
    // The key's low bits are its position, so this order is the stable one.
    std::ranges::sort(keys, {}, [&](SortKey key) { return std::pair(ordering.rest(key, from), key); });
}

// How many bytes from `offset` on every name of the run shares.
std::size_t sharedPrefix(std::span<const SortKey> run, Ordering ordering, std::size_t offset) {
    const std::string_view first = ordering.rest(run.front(), offset);
    std::size_t shared = first.size();
    for (std::size_t i = 1; i < run.size() && shared > 0; ++i) {
        const std::string_view other = ordering.rest(run[i], offset);
        shared = sharedLength(first.data(), other.data(), std::min(shared, other.size()));
    }
    return shared;
}

// The bits in which some numbers differ.
class VaryingBits {
public:
    void add(std::uint64_t value) {
        some_ |= value;
        every_ &= value;
    }
    std::uint64_t bits() const { return some_ ^ every_; }

private:
    std::uint64_t some_ = 0, every_ = ~std::uint64_t{0};
};

// The eight bytes of each name of a run that follow the bytes all of them share.
struct Heads {
    std::size_t shared;     // bytes that all the names share
    std::uint64_t varying;  // bits in which the eight bytes differ
};

// Puts into `heads` the eight bytes of each name of the run that follow the bytes all of
// them share from `offset` on. Those are guessed from a few of the names and checked as
// the heads are read, so that the names are read once when the guess holds, as it does
// for names that differ only in their ends.
Heads readHeads(std::span<const SortKey> run, std::span<std::uint64_t> heads, Ordering ordering, std::size_t offset) {
    const std::string_view first = ordering.rest(run.front(), offset);
    std::size_t shared = first.size();
    constexpr std::size_t samples = 8;
    for (std::size_t i = 1; i <= samples && shared > 0; ++i) {
        const std::string_view other = ordering.rest(run[i * (run.size() - 1) / samples], offset);
        shared = sharedLength(first.data(), other.data(), std::min(shared, other.size()));
    }
    VaryingBits varying;
    bool guessed = true;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const std::string_view name = ordering.names(ordering.position(run[i]));
        guessed &= name.size() >= offset + shared && sameStart(first.data(), name.data() + offset, shared);
        heads[i] = headOf(name, offset + shared);
        varying.add(heads[i]);
    }
    if (!guessed) {
        shared = sharedPrefix(run, ordering, offset);
        varying = {};
        for (std::size_t i = 0; i < run.size(); ++i) {
            heads[i] = headOf(ordering.names(ordering.position(run[i])), offset + shared);
            varying.add(heads[i]);
        }
    }
    return {shared, varying.bits()};
}

// Orders keys whose heads are `width` bits wide by their heads, lowest digit first, one
// stable placing pass for each digit; each pass counts the keys of each value of the next
// digit as it goes. Digits of up to eleven bits keep the passes few and their counts within
// the first-level cache. `spare` has room for as many keys.
void sortByHead(std::span<SortKey> keys, std::span<SortKey> spare, unsigned positionBits, unsigned width) {
    if (width == 0) return;
    if (keys.size() < 256) {
        std::ranges::sort(keys);
        return;
    }
    constexpr unsigned widest = 11;
    const unsigned passes = (width + widest - 1) / widest, digit = (width + passes - 1) / passes;
    const std::size_t values = std::size_t{1} << digit;
    std::array<std::uint32_t, (2 << widest)> counts;
    std::span<std::uint32_t> count(counts.data(), values), next(counts.data() + values, values);
    std::ranges::fill(count, 0);
    unsigned shift = positionBits;
    for (const SortKey key : keys) ++count[key >> shift & (values - 1)];
    std::span<SortKey> from = keys, to = spare.first(keys.size());
    for (unsigned pass = 1; pass <= passes; ++pass, shift += digit) {
        std::uint32_t start = 0;
        for (std::uint32_t& slot : count) start += std::exchange(slot, start);
        if (pass == passes) {
            for (const SortKey key : from) to[count[key >> shift & (values - 1)]++] = key;
        } else {
            std::ranges::fill(next, 0);
            for (const SortKey key : from) {
                to[count[key >> shift & (values - 1)]++] = key;
                ++next[key >> (shift + digit) & (values - 1)];
            }
        }
        std::swap(from, to);
        std::swap(count, next);
    }
    if (from.data() != keys.data()) std::ranges::copy(from, keys.begin());
}

// When the heads take only a few values, as the first eight bytes of flag names do
// ("FFlagDeb", "DFIntNet"), gives each key the rank of its head among them and places the
// keys by rank in one pass, keys of the same head in the order they came. The values are
// gathered in a small table. `heads` holds the key's heads and is then overwritten. False,
// with only the keys' heads changed, when there are more values than a few.
bool rankFewHeads(std::span<SortKey> keys, std::span<std::uint64_t> heads, Ordering ordering) {
    constexpr std::size_t slots = 512;  // a power of two, at least twice the values allowed
    const std::size_t allowed = std::min<std::size_t>(slots / 2, keys.size() / 8);
    std::array<std::uint64_t, slots> values;
    std::array<std::uint32_t, slots> counts{};  // keys of each slot's value; none when zero
    std::size_t found = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint64_t head = heads[i];
        std::size_t slot = (head * 0x9E3779B97F4A7C15u) >> 55;  // the top nine bits
        while (counts[slot] != 0 && values[slot] != head) slot = (slot + 1) % slots;
        if (counts[slot]++ == 0) {
            if (++found > allowed) return false;
            values[slot] = head;
        }
        keys[i] = ordering.withHead(keys[i], slot);
    }
    std::array<std::uint16_t, slots / 2> ranked;
    std::size_t ranks = 0;
    for (std::uint16_t slot = 0; slot < slots; ++slot)
        if (counts[slot] != 0) ranked[ranks++] = slot;
    std::sort(ranked.begin(), ranked.begin() + ranks,
              [&](std::uint16_t a, std::uint16_t b) { return values[a] < values[b]; });
    std::uint32_t start = 0;  // counts become where each slot's next key goes, values its rank
    for (std::size_t rank = 0; rank < ranks; ++rank) {
        start += std::exchange(counts[ranked[rank]], start);
        values[ranked[rank]] = rank;
    }
    for (const SortKey key : keys) {
        const std::uint64_t slot = ordering.head(key);
        heads[counts[slot]++] = ordering.withHead(key, values[slot]);
    }
    std::ranges::copy(heads.first(keys.size()), keys.begin());
    return true;
}

// Orders the keys of a run by the eight bytes of their names that `spare` holds, which
// vary in the bits `varying`, keys of the same eight in the order they came, and returns
// how many of the eight the keys of each head share. The heads become the bits that vary,
// when they fit beside the positions; else the ranks of the eight when they take a few
// values; else as many of the highest bits that vary as fit. `spare` has room for as many
// keys.
std::size_t sortByEightBytes(std::span<SortKey> run, std::span<SortKey> spare, Ordering ordering,
                             std::uint64_t varying) {
    const unsigned high = 64 - std::countl_zero(varying), room = 64 - ordering.positionBits;
    unsigned low = varying == 0 ? 0 : std::countr_zero(varying);
    std::size_t agreed = 8;
    if (high - low > room) {
        if (rankFewHeads(run, spare, ordering)) return agreed;
        low = high - room;
        agreed = (64 - low) / 8;
    }
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = ordering.withHead(run[i], spare[i] >> low & lowBits(high - low));
    sortByHead(run, spare, ordering.positionBits, high - low);
    return agreed;
}

void sortRun(std::span<SortKey> run, std::span<SortKey> spare, Ordering ordering, std::size_t offset, int rounds);

// Orders a run of names, in input order, that agree on their first `offset` bytes and on
// the `agreed` bytes from there on, where missing bytes count as zeros. A name that ends
// within those is a start of every one that goes on, so those come first; among them, a
// shorter name is a start of a longer one, and names of the same length are the same.
void sortTied(std::span<SortKey> tied, std::span<SortKey> spare, Ordering ordering, std::size_t offset,
              std::size_t agreed, int rounds) {
    const auto length = [&](SortKey key) { return ordering.rest(key, offset).size(); };
    const auto endsWithin = [&](SortKey key) { return length(key) <= agreed; };
    const auto ending = static_cast<std::size_t>(std::ranges::count_if(tied, endsWithin));
    if (ending > 0 && ending < tied.size()) {
        // Partitioned in input order through the spare room, rather than by the library,
        // which would ask for a buffer of its own.
        const auto rest = std::ranges::copy_if(tied, spare.begin(), endsWithin).out;
        std::ranges::remove_copy_if(tied, rest, endsWithin);
        std::ranges::copy(spare.first(tied.size()), tied.begin());
    }
    const auto ended = tied.first(ending);
    const auto byLength = [&](SortKey key) { return std::pair(length(key), key); };
    if (!std::ranges::is_sorted(ended, {}, byLength)) std::ranges::sort(ended, {}, byLength);
    sortRun(tied.subspan(ending), spare, ordering, offset + agreed, rounds - 1);
}

// Orders a run of names that agree on their first `offset` bytes by the bytes from there
// on, the same names in input order: past the bytes that all of them share, by their next
// eight bytes, then each run of names that agree on those in the same way. Short runs and
// runs still tied after a few rounds are compared directly.
void sortRun(std::span<SortKey> run, std::span<SortKey> spare, Ordering ordering, std::size_t offset, int rounds) {
    if (run.size() <= 16 || rounds == 0) return sortDirectly(run, ordering, offset);
    const Heads heads = readHeads(run, spare, ordering, offset);
    const std::size_t agreed = sortByEightBytes(run, spare, ordering, heads.varying);
    const auto sameHead = [below = ordering.positionMask](SortKey a, SortKey b) { return (a ^ b) <= below; };
    for (auto begin = run.begin(); (begin = std::adjacent_find(begin, run.end(), sameHead)) != run.end();) {
        const auto last = std::adjacent_find(begin, run.end(), std::not_fn(sameHead));
        const auto end = last == run.end() ? last : last + 1;
        sortTied({begin, end}, spare, ordering, offset + heads.shared, agreed, rounds);
        begin = end;
    }
}

// The input positions in ascending byte order of the names, positions of the same name in
// input order. Flag names often share long prefixes ("FFlagDebugGraphics..."), so they are
// ordered eight bytes at a time past the bytes they share. An object that is in order
// already is only checked.
std::vector<std::uint32_t> positionsByName(const std::vector<Entry>& entries, std::string_view kept) {
    const Names names(entries, kept);
    std::vector<std::uint32_t> positions(entries.size());
    std::iota(positions.begin(), positions.end(), std::uint32_t{0});
    if (std::ranges::is_sorted(positions, {}, names)) return positions;
    const Ordering ordering{names, static_cast<unsigned>(std::bit_width(entries.size() - 1))};
    // Room that the passes write before they read it, so it starts unfilled.
    const auto keys = std::make_unique_for_overwrite<SortKey[]>(2 * entries.size());
    const std::span<SortKey> run(keys.get(), entries.size()), spare(keys.get() + entries.size(), entries.size());
    std::ranges::copy(positions, run.begin());
    sortRun(run, spare, ordering, 0, 8);
    std::ranges::transform(run, positions.begin(), [&](SortKey key) { return ordering.position(key); });
    return positions;
}

// The first option of each key, in ascending order of the keys: when two options share a
// key, the first one decides.
std::vector<const core::Option*> firstOptionsByKey(const core::Catalog& catalog) {
    std::vector<const core::Option*> options;
    if (!catalog.Options) return options;
    for (const core::Option& option : *catalog.Options) options.push_back(&option);
    // The options lie in one vector, so their addresses keep the catalog's order among
    // options of the same key.
    std::ranges::sort(options, [](const core::Option* a, const core::Option* b) {
        return a->Key != b->Key ? a->Key < b->Key : a < b;
    });
    const auto repeated = std::ranges::unique(options, {}, &core::Option::Key);
    options.erase(repeated.begin(), repeated.end());
    return options;
}

bool lists(const core::Option& option, std::string_view text) {
    return option.Values && std::ranges::find(*option.Values, text) != option.Values->end();
}

// The status an entry earns on its own, before it is compared with the other entries.
Status judge(bool plain, const core::Option* option, bool catalogHasOptions, std::string_view value) {
    if (!plain) return Status::invalid;
    if (!option) return catalogHasOptions ? Status::unsupported : Status::unverified;
    if (option->Deprecated) return Status::deprecated;
    if (option->Permission.empty()) return Status::unverified;
    if (!lists(*option, value)) return Status::invalid;
    return option->Evidence.empty() ? Status::allowed : Status::verified;
}

// Whether two names are the same. Names next to each other in name order mostly share a
// long start and differ near their end, so their last eight bytes are compared first.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + a.size() - 8, sizeof x);
        std::memcpy(&y, b.data() + b.size() - 8, sizeof y);
        if (x != y) return false;
    }
    return a == b;
}

// A mark an entry may give itself and an earlier entry: for repeating the name before it in
// name order, or for being a verified entry of a group.
struct Mark {
    std::uint32_t position;  // in the input
    std::uint32_t index;     // in name order
    bool repeat;
    std::string_view group;  // a view of the catalog's group
};

// The findings in name order, each with the status its entry earns on its own, and the
// marks that comparing the entries with each other may give, which are few.
struct Judged {
    std::vector<core::Finding> findings;
    std::vector<Status> statuses;
    std::vector<Mark> marks;
};

// Judges the entries in name order, which meets the options in the same order as the
// catalog's sorted keys, so each entry finds its option in one walk of both lists.
Judged judgeInNameOrder(const core::Catalog& catalog, const std::vector<Entry>& entries, std::string_view kept,
                        const std::vector<std::uint32_t>& byName) {
    const std::vector<const core::Option*> options = firstOptionsByKey(catalog);
    Judged judged{{}, std::vector<Status>(byName.size()), {}};
    judged.findings.reserve(byName.size());
    auto option = options.begin();
    for (std::uint32_t i = 0; i < byName.size(); ++i) {
        const Entry& entry = entries[byName[i]];
        const std::string_view name = kept.substr(entry.name.offset, entry.name.length);
        const std::string_view value = kept.substr(entry.value.offset, entry.value.length);
        while (option != options.end() && (*option)->Key < name) ++option;
        const core::Option* match = option != options.end() && (*option)->Key == name ? *option : nullptr;
        const Status status = judge(entry.plain, match, !options.empty(), value);
        judged.findings.push_back({name, value, statusWords[static_cast<std::size_t>(status)]});
        judged.statuses[i] = status;
        if (status == Status::verified && !match->Group.empty())
            judged.marks.push_back({byName[i], i, false, match->Group});
    }
    // Repeated names are looked for in a loop of their own: the gathering above already
    // waits on reads all over the entries, and comparing names reads all over the texts.
    for (std::uint32_t i = 1; i < byName.size(); ++i)
        if (sameName(judged.findings[i].Key, judged.findings[i - 1].Key))
            judged.marks.push_back({byName[i], i, true, {}});
    return judged;
}

// Gives the marks in input order: a repeated name marks the entry and the latest earlier
// one of that name "Duplicate"; otherwise, a second verified entry of a group marks itself
// and the group's first entry "Conflict". A later mark replaces an earlier one. Entries of
// the same name stand next to each other in name order, latest earlier one first.
void markRepeats(Judged& judged) {
    std::ranges::sort(judged.marks, {}, [](const Mark& mark) { return std::pair(mark.position, !mark.repeat); });
    std::unordered_map<std::string_view, std::uint32_t> firstOfGroup;
    std::uint32_t repeatedAt = UINT32_MAX;
    for (const Mark& mark : judged.marks) {
        if (mark.repeat) {
            judged.statuses[mark.index] = judged.statuses[mark.index - 1] = Status::duplicate;
            repeatedAt = mark.position;
        } else if (mark.position != repeatedAt) {
            const auto [claim, claimedNow] = firstOfGroup.try_emplace(mark.group, mark.index);
            if (!claimedNow) judged.statuses[mark.index] = judged.statuses[claim->second] = Status::conflict;
        }
    }
    // Every entry a mark may have changed has a mark of its own, or is the one before a repeat.
    const auto restate = [&judged](std::uint32_t index) {
        judged.findings[index].Status = statusWords[static_cast<std::size_t>(judged.statuses[index])];
    };
    for (const Mark& mark : judged.marks) {
        restate(mark.index);
        if (mark.repeat) restate(mark.index - 1);
    }
}

}  // namespace

const core::Catalog& findCatalog(const CatalogTable& table, std::string_view build) {
    static const core::Catalog empty;
    const auto found = table.find(build);
    return found == table.end() ? empty : found->second;
}

// The object is read entry by entry into one text of names and text forms; the findings
// view it. Only the accepted flags, which a catalog bounds, are copied.
core::Result<core::Inspection> inspect(const core::Catalog& catalog, std::string_view text) {
    if (text.size() > maxInspectedBytes) return core::fail("JSON must be under 1 MiB.");
    core::json::Reader reader(text);
    const auto opening = reader.next();
    if (!opening || opening->kind != core::json::TokenKind::beginObject)
        return core::fail("Expected a JSON object of flag names and values.");

    KeptTexts texts(text);
    const auto entries = readEntries(reader, texts);
    if (!entries) return core::fail(entries.error());
    if (const auto closing = reader.next(); !closing) return core::fail(closing.error());
    if (!reader.atEnd()) return core::fail("Unexpected data after JSON object.");

    core::Inspection inspection{std::vector<core::Finding>{}, core::FlagMap{},
                                std::make_shared<const std::string>(std::move(texts).release())};
    const std::string_view kept = *inspection.texts;
    const std::vector<std::uint32_t> byName = positionsByName(*entries, kept);
    Judged judged = judgeInNameOrder(catalog, *entries, kept, byName);
    markRepeats(judged);

    // Still verified after every mark means accepted; names in order make each insertion
    // one step at the end of the map.
    for (std::size_t i = 0; i < judged.findings.size(); ++i) {
        if (judged.statuses[i] != Status::verified) continue;
        const core::Finding& finding = judged.findings[i];
        inspection.Accepted->emplace_hint(inspection.Accepted->end(), finding.Key, finding.Value);
    }
    inspection.Findings = std::move(judged.findings);
    return inspection;
}

}  // namespace kelva::graphics
