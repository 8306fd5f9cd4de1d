#include "player/links.hpp"

#include <array>
#include <utility>

namespace kelva::player {
namespace {

// The four official pages; the system only hands them to the shell.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> addresses{{
    {"install", "https://www.roblox.com/download"},
    {"update", "https://www.roblox.com/charts"},
    {"repair", "https://en.help.roblox.com/hc/en-us/articles/203312980"},
    {"presentmon", "https://github.com/GameTechDev/PresentMon/releases"},
}};

// The official address of a maintenance kind, or empty for any other kind.
std::string_view maintenanceAddress(std::string_view kind) {
    for (const auto& [name, address] : addresses) {
        if (name == kind) return address;
    }
    return {};
}

}  // namespace

core::Result<void> openURL(platform::Platform& platform, std::string_view url) {
    // The address becomes a NUL-terminated string for the shell; a NUL inside cannot.
    if (url.find('\0') != std::string_view::npos) return core::fail("The address contains a NUL character.");
    return platform.openAddress(url);
}

core::Result<void> maintenance(platform::Platform& platform, std::string_view kind) {
    const std::string_view address = maintenanceAddress(kind);
    if (address.empty()) return core::fail("Unknown maintenance request.");
    return openURL(platform, address);
}

}  // namespace kelva::player
