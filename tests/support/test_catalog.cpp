// The catalog table linked into test programs instead of the product's empty one: one
// build whose options reach every status the inspector gives.

#include "graphics/catalog.hpp"

namespace kelva::graphics {
namespace {

core::Option option(std::string key, std::string label, std::string group, std::string permission, std::string evidence,
                    std::vector<std::string> values, bool deprecated) {
    return core::Option{std::move(key),      std::move(label),  std::move(group), std::move(permission),
                        std::move(evidence), std::move(values), deprecated};
}

const CatalogTable testTable{
    {"version-7e57ca7a1060",
     core::Catalog{
         std::vector<core::Option>{
             option("DFIntTestFrameCap", "Frame cap", "", "reviewed", "measured", {"60", "120", "240"}, false),
             option("FFlagTestLowQuality", "Low quality", "quality", "reviewed", "measured", {"true", "false"}, false),
             option("FFlagTestHighQuality", "High quality", "quality", "reviewed", "measured", {"true"}, false),
             option("FIntTestAllowedOnly", "Allowed only", "", "reviewed", "", {"1"}, false),
             option("FIntTestNoPermission", "No permission", "", "", "measured", {"1"}, false),
             option("FIntTestDeprecated", "Deprecated", "", "reviewed", "measured", {"1"}, true),
             option("DFIntTestFrameCap", "Frame cap (second)", "", "reviewed", "measured", {"30"}, false),
             option("FFlagTestMediumQuality", "Medium quality", "quality", "reviewed", "measured", {"true"}, false),
         },
         core::FlagMap{{"DFIntTestFrameCap", "240"}, {"FFlagTestLowQuality", "true"}},
         core::FlagMap{{"DFIntTestFrameCap", "120"}},
     }},
};

}  // namespace

const core::Catalog& buildCatalog(std::string_view build) { return findCatalog(testTable, build); }

}  // namespace kelva::graphics
