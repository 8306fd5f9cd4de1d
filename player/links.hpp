#pragma once

// External links and maintenance: every address goes to the shell, which
// opens it with the user's handler.

#include <string_view>

#include "app/result.hpp"
#include "platform/platform.hpp"

namespace kelva {

// Hands `url` to the shell; returns once the shell has accepted it.
Result<void> openURL(Platform& platform, std::string_view url);

// Whether `action` is one of the four maintenance actions, spelled exactly.
bool isMaintenanceAction(std::string_view action);

// The official address of a maintenance kind, or empty for any other kind.
std::string_view maintenanceAddress(std::string_view kind);

// Opens the address of `install`, `update`, `repair` or `presentmon`; any other kind,
// in any letter case, is refused without opening anything.
Result<void> maintenance(Platform& platform, std::string_view kind);

}  // namespace kelva
