#include "graphics/presets.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/json.hpp"
#include "graphics/catalog.hpp"

namespace kelva {
namespace {

const FlagMap& orEmpty(const Flags& flags) {
    static const FlagMap none;
    return flags ? *flags : none;
}

// Two presets that would write the same flags would make the choice between them
// meaningless, so a catalog must give them different sets.
bool distinct(const Catalog& catalog) { return orEmpty(catalog.Performance) != orEmpty(catalog.Balanced); }

// The chosen flags go through the inspector exactly as a pasted object would, so a preset
// can never write a flag the inspector would not accept. An empty set never resolves: a
// preset that writes nothing would be Default under another name.
std::optional<FlagMap> verifiedFlags(const Catalog& catalog, const Flags& chosen) {
    if (orEmpty(chosen).empty()) return std::nullopt;
    const auto text = json::encode(chosen, json::Layout::compact);
    if (!text) return std::nullopt;
    auto inspection = inspect(catalog, *text);
    if (!inspection || inspection->Accepted->size() != chosen->size()) return std::nullopt;
    return std::move(*inspection->Accepted);
}

}  // namespace

Result<FlagMap> settings(const Catalog& catalog, std::string_view preset, const Flags& custom) {
    if (preset == "Default") return FlagMap{};

    const Flags* chosen = nullptr;
    if (preset == "Performance") {
        chosen = &catalog.Performance;
    } else if (preset == "Balanced") {
        chosen = &catalog.Balanced;
    } else if (preset == "Custom") {
        chosen = &custom;
    } else {
        return fail("Unknown preset.");
    }
    if (preset != "Custom" && !distinct(catalog))
        return fail("Performance and Balanced need distinct verified settings.");

    auto flags = verifiedFlags(catalog, *chosen);
    if (!flags)
        return fail(std::string(preset) + " is unavailable for this Player build. Choose Default or Safe Launch.");
    return std::move(*flags);
}

}  // namespace kelva
