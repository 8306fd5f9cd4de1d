#include "graphics/catalog.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_reader.hpp"

namespace kelva::graphics {
namespace {

constexpr std::size_t maxInspectedBytes = 1'048'576;

// Numbers keep their literal, strings lose their quotes, containers are spelled out the
// way the page shows them: "[1 x <nil>]" and "map[a:x b:2]".
void appendTextForm(std::string& out, const core::json::Value& value) {
    switch (value.kind) {
        case core::json::ValueKind::null:
            out += "<nil>";
            return;
        case core::json::ValueKind::array:
            out += '[';
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                if (i > 0) out += ' ';
                appendTextForm(out, value.elements[i]);
            }
            out += ']';
            return;
        case core::json::ValueKind::object: {
            std::vector<const core::json::Member*> members;
            members.reserve(value.members.size());
            for (const core::json::Member& member : value.members) members.push_back(&member);
            // Same names stay in input order, which is address order.
            std::ranges::sort(members, [](const core::json::Member* a, const core::json::Member* b) {
                return std::tie(a->name, a) < std::tie(b->name, b);
            });
            out += "map[";
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0) out += ' ';
                out += members[i]->name;
                out += ':';
                appendTextForm(out, members[i]->value);
            }
            out += ']';
            return;
        }
        default:
            out += value.text;
            return;
    }
}

bool isPlain(core::json::ValueKind kind) {
    return kind == core::json::ValueKind::number || kind == core::json::ValueKind::string || kind == core::json::ValueKind::boolean;
}

std::string textForm(core::json::Value&& value) {
    if (isPlain(value.kind)) return std::move(value.text);
    std::string out;
    appendTextForm(out, value);
    return out;
}

// The first option of each key, for lookups by name: when two options share a key, the
// first one decides. An index rather than a scan, so a large object against a large
// catalog stays quick.
class OptionIndex {
public:
    explicit OptionIndex(const core::Catalog& catalog) {
        if (!catalog.Options) return;
        first_.reserve(catalog.Options->size());
        for (const core::Option& option : *catalog.Options) first_.try_emplace(option.Key, &option);
    }

    bool empty() const { return first_.empty(); }

    const core::Option* find(std::string_view key) const {
        const auto found = first_.find(key);
        return found == first_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, const core::Option*> first_;
};

bool lists(const core::Option& option, std::string_view text) {
    return option.Values && std::ranges::find(*option.Values, text) != option.Values->end();
}

// One entry of the object with the status it earns on its own, before it is compared with
// the other entries; only a verified entry carries its option's group.
struct Entry {
    core::Finding finding;
    std::string_view group;
};

Entry judge(const OptionIndex& options, std::string name, core::json::Value&& value) {
    const core::json::ValueKind kind = value.kind;
    Entry entry{{std::move(name), textForm(std::move(value)), "Unverified"}, {}};
    core::Finding& finding = entry.finding;
    if (!isPlain(kind)) {
        finding.Status = "Invalid";
        return entry;
    }
    if (!options.empty()) finding.Status = "Unsupported";
    const core::Option* option = options.find(finding.Key);
    if (!option) return entry;
    if (option->Deprecated) {
        finding.Status = "Deprecated";
    } else if (option->Permission.empty()) {
        finding.Status = "Unverified";
    } else if (!lists(*option, finding.Value)) {
        finding.Status = "Invalid";
    } else if (option->Evidence.empty()) {
        finding.Status = "Allowed";
    } else {
        finding.Status = "Verified";
        entry.group = option->Group;
    }
    return entry;
}

// Goes through the entries in input order: a repeated name marks the entry and the latest
// earlier one of that name "Duplicate"; a second verified entry of a group marks itself and
// the group's first entry "Conflict". A later mark replaces an earlier one.
void markRepeats(std::vector<Entry>& entries) {
    std::unordered_map<std::string_view, std::size_t> latestOfName;  // views of the entries' own names
    std::unordered_map<std::string_view, std::size_t> firstOfGroup;  // views of the catalog's groups
    latestOfName.reserve(entries.size());
    for (std::size_t position = 0; position < entries.size(); ++position) {
        Entry& entry = entries[position];
        auto [seen, firstTime] = latestOfName.try_emplace(entry.finding.Key, position);
        if (!firstTime) {
            entry.finding.Status = "Duplicate";
            entries[seen->second].finding.Status = "Duplicate";
            seen->second = position;
        } else if (!entry.group.empty()) {
            auto [claim, claimedNow] = firstOfGroup.try_emplace(entry.group, position);
            if (!claimedNow) {
                entry.finding.Status = "Conflict";
                entries[claim->second].finding.Status = "Conflict";
            }
        }
    }
}

// The findings sorted by name, entries of the same name in input order, and the entries
// still verified after every mark, which are exactly the accepted ones.
core::Inspection sortedInspection(std::vector<Entry>&& entries) {
    std::vector<std::pair<std::string_view, std::size_t>> order;  // name and input position
    order.reserve(entries.size());
    for (std::size_t position = 0; position < entries.size(); ++position)
        order.emplace_back(entries[position].finding.Key, position);
    std::ranges::sort(order);

    core::Inspection inspection{std::vector<core::Finding>{}, core::FlagMap{}};
    inspection.Findings->reserve(entries.size());
    for (const auto& [name, position] : order) {
        core::Finding& finding = entries[position].finding;
        if (finding.Status == "Verified")
            inspection.Accepted->emplace_hint(inspection.Accepted->end(), finding.Key, finding.Value);
        inspection.Findings->push_back(std::move(finding));
    }
    return inspection;
}

}  // namespace

const core::Catalog& findCatalog(const CatalogTable& table, std::string_view build) {
    static const core::Catalog empty;
    const auto found = table.find(build);
    return found == table.end() ? empty : found->second;
}

core::Result<core::Inspection> inspect(const core::Catalog& catalog, std::string_view text) {
    if (text.size() > maxInspectedBytes) return core::fail("JSON must be under 1 MiB.");
    core::json::Reader reader(text);
    const auto opening = reader.next();
    if (!opening || opening->kind != core::json::TokenKind::beginObject)
        return core::fail("Expected a JSON object of flag names and values.");

    const OptionIndex options(catalog);
    std::vector<Entry> entries;
    while (reader.more()) {
        const auto name = reader.next();
        if (!name) return core::fail(name.error());
        std::string key(name->text);  // the token's text lasts only until the reader moves on
        auto value = reader.readValue();
        if (!value) return core::fail(value.error());
        entries.push_back(judge(options, std::move(key), std::move(*value)));
    }
    if (const auto closing = reader.next(); !closing) return core::fail(closing.error());
    if (!reader.atEnd()) return core::fail("Unexpected data after JSON object.");

    markRepeats(entries);
    return sortedInspection(std::move(entries));
}

}  // namespace kelva::graphics
