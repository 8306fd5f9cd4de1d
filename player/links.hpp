#pragma once

// External links and maintenance: every address goes to the shell, which
// opens it with the user's handler.

#include <string_view>

#include "core/result.hpp"
#include "platform/platform.hpp"

namespace kelva::player {

// Hands `url` to the shell; returns once the shell has accepted it.
core::Result<void> openURL(platform::Platform& platform, std::string_view url);

// Opens the address of `install`, `update`, `repair` or `presentmon`; any other kind,
// in any letter case, is refused without opening anything.
core::Result<void> maintenance(platform::Platform& platform, std::string_view kind);

}  // namespace kelva::player
