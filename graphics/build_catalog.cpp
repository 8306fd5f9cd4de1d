// The catalog table the product ships: no build is listed yet, so every build gets the
// empty catalog. Entries are added here, in source, as builds are reviewed.

#include "graphics/catalog.hpp"

namespace kelva::graphics {
namespace {

const CatalogTable shipped;

}  // namespace

const core::Catalog& buildCatalog(std::string_view build) { return findCatalog(shipped, build); }

}  // namespace kelva::graphics
