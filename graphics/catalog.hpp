#pragma once

// The flag inspector and the table of reviewed options per Player build.

#include <map>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"

namespace kelva::graphics {

// Player build name to what is known about that build.
using CatalogTable = std::map<std::string, core::Catalog, std::less<>>;

// The catalog of `build`, or the empty catalog for a build the table does not list. The
// table is chosen when a program is linked: the product links an empty one (so every build
// gets the empty catalog), test programs link one with a test build. It is a constant,
// made before `main` runs and only read afterwards.
const core::Catalog& buildCatalog(std::string_view build);

// The lookup both tables share.
const core::Catalog& findCatalog(const CatalogTable& table, std::string_view build);

// Classifies every entry of a JSON object of flag names and values against `catalog`.
// The texts longer than 1 MiB, the texts that are not one JSON object and any malformed
// JSON fail as a whole; there are never partial findings.
core::Result<core::Inspection> inspect(const core::Catalog& catalog, std::string_view text);

}  // namespace kelva::graphics
