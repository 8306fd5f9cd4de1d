#pragma once

#include <string_view>

#include "app/records.hpp"
#include "app/result.hpp"

namespace kelva {

// The flags that `preset` stands for on the build of `catalog`: none for "Default", the
// catalog's own sets for "Performance" and "Balanced", the profile's `custom` flags for
// "Custom". A preset other than Default resolves only when every one of its flags passes
// the inspector as verified; otherwise the error says what the user can do instead.
Result<FlagMap> settings(const Catalog& catalog, std::string_view preset, const Flags& custom);

}  // namespace kelva
