#include "graphics/catalog.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// How many bytes, up to `limit`, `a` and `b` share at their start; eight at a time.
std::size_t sharedLength(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t shared = 0;
    for (std::uint64_t x, y; shared + 8 <= limit; shared += 8) {
        std::memcpy(&x, a.data() + shared, sizeof x);
        std::memcpy(&y, b.data() + shared, sizeof y);
        if (x != y) break;
    }
    while (shared < limit && a[shared] == b[shared]) ++shared;
    return shared;
}

// A name's place in the order: eight of its bytes as one number, and its input position.
struct SortKey {
    std::uint64_t head;
    std::uint32_t position;
};

// Orders the keys by their heads, keys of the same head in the order they came, when their
// heads take only a few values, as the first eight bytes of flag names do ("FFlagDeb",
// "DFIntNet"): the values are gathered in a small table and ordered, and each key is then
// placed by its value's rank in one pass. False, with the keys untouched, when there are
// more values than that. `spare` has room for as many keys.
bool sortByFewHeads(std::span<SortKey> keys, std::span<SortKey> spare) {
    constexpr std::size_t slots = 512;  // a power of two, at least twice the values allowed
    const std::size_t allowed = std::min<std::size_t>(slots / 2, keys.size() / 8);
    std::array<std::uint64_t, slots> heads;
    std::array<std::uint32_t, slots> counts{};  // keys of each slot's head; none when zero
    std::vector<std::uint16_t> slotOf(keys.size());
    std::size_t found = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint64_t head = keys[i].head;
        std::size_t slot = (head * 0x9E3779B97F4A7C15u) >> 55;  // the top nine bits
        while (counts[slot] != 0 && heads[slot] != head) slot = (slot + 1) % slots;
        if (counts[slot]++ == 0) {
            if (++found > allowed) return false;
            heads[slot] = head;
        }
        slotOf[i] = static_cast<std::uint16_t>(slot);
    }
    std::vector<std::uint16_t> ranked;
    ranked.reserve(found);
    for (std::uint16_t slot = 0; slot < slots; ++slot)
        if (counts[slot] != 0) ranked.push_back(slot);
    std::ranges::sort(ranked, {}, [&heads](std::uint16_t slot) { return heads[slot]; });
    std::uint32_t start = 0;  // counts become where each slot's next key goes
    for (const std::uint16_t slot : ranked) start += std::exchange(counts[slot], start);
    for (std::size_t i = 0; i < keys.size(); ++i) spare[counts[slotOf[i]]++] = keys[i];
    std::ranges::copy(spare.first(keys.size()), keys.begin());
    return true;
}

// Orders the keys by their heads, keys of the same head in the order they came, which is
// input order. A few hundred keys or more whose heads take many values are placed byte by
// byte, lowest byte first, one counting pass and one stable placing pass for each byte on
// which they differ; fewer are compared. `spare` has room for as many keys.
void sortByHead(std::span<SortKey> keys, std::span<SortKey> spare) {
    if (keys.size() < 256) {
        std::ranges::sort(keys, {}, [](const SortKey& key) { return std::pair(key.head, key.position); });
        return;
    }
    if (sortByFewHeads(keys, spare)) return;
    std::uint64_t some = 0, every = ~std::uint64_t{0};
    for (const SortKey& key : keys) some |= key.head, every &= key.head;
    std::span<SortKey> from = keys, to = spare.first(keys.size());
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((some ^ every) >> shift & 0xFF) == 0) continue;  // every key has the same byte here
        std::array<std::uint32_t, 256> count{};
        for (const SortKey& key : from) ++count[key.head >> shift & 0xFF];
        std::uint32_t start = 0;
        for (std::uint32_t& slot : count) start += std::exchange(slot, start);
        for (const SortKey& key : from) to[count[key.head >> shift & 0xFF]++] = key;
        std::swap(from, to);
    }
    if (from.data() != keys.data()) std::ranges::copy(from, keys.begin());
}

// Orders a run of names that agree on their first `offset` bytes by the bytes from there
// on, the same names in input order: past the bytes that all of them share, by their next
// eight bytes as one number, then each run of names whose eight bytes agree in the same
// way. Missing bytes count as zeros there, so a name ending early can tie with one that
// goes on with zeros; such runs, short runs and runs still tied after a few rounds are
// compared directly, from the last byte known to agree.
void sortRun(std::span<SortKey> run, std::span<SortKey> spare, const std::vector<std::string_view>& names,
             std::size_t offset, int rounds) {
    const auto rest = [&names](const SortKey& key, std::size_t from) {
        const std::string_view name = names[key.position];
        return name.substr(std::min(from, name.size()));
    };
    const auto directly = [&rest](std::span<SortKey> keys, std::size_t from) {
        // Positions are unique, so this order is the stable one.
        std::ranges::sort(keys, {}, [&](const SortKey& key) { return std::pair(rest(key, from), key.position); });
    };
    if (run.size() <= 16 || rounds == 0) return directly(run, offset);
    const std::string_view first = rest(run.front(), offset);
    std::size_t shared = first.size();
    for (const SortKey& key : run) {
        const std::string_view other = rest(key, offset);
        shared = sharedLength(first, other, std::min(shared, other.size()));
    }
    offset += shared;
    for (SortKey& key : run) key.head = headOf(names[key.position], offset);
    // The run is in input order among names that agree so far, and the placing keeps it.
    sortByHead(run, spare);
    for (std::size_t begin = 0, end = 1; begin < run.size(); begin = end++) {
        while (end < run.size() && run[end].head == run[begin].head) ++end;
        if (end - begin < 2) continue;
        const auto tied = run.subspan(begin, end - begin);
        if (std::ranges::all_of(tied, [&](const SortKey& key) { return rest(key, offset).size() <= 8; })) {
            directly(tied, offset);
        } else {
            sortRun(tied, spare, names, offset, rounds - 1);
        }
    }
}

// The input positions in ascending byte order of the names, positions of the same name in
// input order. Flag names often share long prefixes ("FFlagDebugGraphics..."), so they are
// ordered eight bytes at a time, each eight as one number. An object that is in order
// already is only checked.
std::vector<std::uint32_t> positionsByName(const std::vector<std::string_view>& names) {
    std::vector<SortKey> keys;
    keys.reserve(names.size());
    for (std::uint32_t position = 0; position < names.size(); ++position) keys.push_back({0, position});
    const auto outOfOrder = [&names](const SortKey& a, const SortKey& b) {
        return names[b.position] < names[a.position];
    };
    if (std::ranges::adjacent_find(keys, outOfOrder) != keys.end()) {
        // Room that the placing passes write before they read it, so it starts unfilled.
        const auto spare = std::make_unique_for_overwrite<SortKey[]>(keys.size());
        sortRun(keys, {spare.get(), keys.size()}, names, 0, 8);
    }
    std::vector<std::uint32_t> positions;
    positions.reserve(keys.size());
    for (const SortKey& key : keys) positions.push_back(key.position);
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
    std::vector<std::string_view> names;
    names.reserve(entries->size());
    for (const Entry& entry : *entries) names.push_back(kept.substr(entry.name.offset, entry.name.length));
    const std::vector<std::uint32_t> byName = positionsByName(names);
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
