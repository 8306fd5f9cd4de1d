#include "graphics/presets.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "graphics/catalog.hpp"

namespace kelva::graphics {
namespace {

const core::FlagMap& orEmpty(const core::Flags& flags) {
    static const core::FlagMap none;
    return flags ? *flags : none;
}

// Two presets that would write the same flags would make the choice between them
// meaningless, so a catalog must give them different sets.
bool distinct(const core::Catalog& catalog) { return orEmpty(catalog.Performance) != orEmpty(catalog.Balanced); }

// The chosen flags go through the inspector exactly as a pasted object would, so a preset
// can never write a flag the inspector would not accept. An empty set never resolves: a
// preset that writes nothing would be Default under another name.
std::optional<core::FlagMap> verifiedFlags(const core::Catalog& catalog, const core::Flags& chosen) {
    if (orEmpty(chosen).empty()) return std::nullopt;
    const auto text = core::json::encode(chosen, core::json::Layout::compact);
    if (!text) return std::nullopt;
    auto inspection = inspect(catalog, *text);
    if (!inspection || inspection->Accepted->size() != chosen->size()) return std::nullopt;
    return std::move(*inspection->Accepted);
}

}  // namespace

core::Result<core::FlagMap> settings(const core::Catalog& catalog, std::string_view preset, const core::Flags& custom) {
    if (preset == "Default") return core::FlagMap{};

    const core::Flags* chosen = nullptr;
    if (preset == "Performance") {
        chosen = &catalog.Performance;
    } else if (preset == "Balanced") {
        chosen = &catalog.Balanced;
    } else if (preset == "Custom") {
        chosen = &custom;
    } else {
        return core::fail("Unknown preset.");
    }
    if (preset != "Custom" && !distinct(catalog))
        return core::fail("Performance and Balanced need distinct verified settings.");

    auto flags = verifiedFlags(catalog, *chosen);
    if (!flags)
        return core::fail(std::string(preset) +
                          " is unavailable for this Player build. Choose Default or Safe Launch.");
    return std::move(*flags);
}

}  // namespace kelva::graphics
