#pragma once

#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"

namespace kelva::graphics {

// The flags that `preset` stands for on the build of `catalog`: none for "Default", the
// catalog's own sets for "Performance" and "Balanced", the profile's `custom` flags for
// "Custom". A preset other than Default resolves only when every one of its flags passes
// the inspector as verified; otherwise the error says what the user can do instead.
core::Result<core::FlagMap> settings(const core::Catalog& catalog, std::string_view preset, const core::Flags& custom);

}  // namespace kelva::graphics
