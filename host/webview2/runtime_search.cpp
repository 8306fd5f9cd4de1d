#include "host/webview2/runtime_search.hpp"

#include <algorithm>

namespace kelva::host::webview2 {
namespace {

constexpr Hive hives[] = {Hive::localMachine, Hive::currentUser};
constexpr std::wstring_view libraryInVersionFolder = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// `folder`\`name`, with one separator between them however `folder` ends.
std::wstring joined(std::wstring folder, std::wstring_view name) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder + L"\\" + std::wstring(name);
}

std::optional<std::wstring> fromClientState(const RuntimeRegistry& registry, Hive hive) {
    const auto folder = registry.text(hive, runtimeClientStateKey, L"EBWebView");
    if (!folder || folder->empty()) return std::nullopt;
    return joined(*folder, libraryInVersionFolder);
}

std::optional<std::wstring> fromClients(const RuntimeRegistry& registry, Hive hive) {
    const auto version = registry.text(hive, runtimeClientsKey, L"pv");
    const auto location = registry.text(hive, runtimeClientsKey, L"location");
    if (!version || !location || version->empty() || *version == L"0.0.0.0" || location->empty()) return std::nullopt;
    return joined(joined(*location, *version), libraryInVersionFolder);
}

}  // namespace

std::vector<std::wstring> runtimeLibraries(const RuntimeRegistry& registry) {
    std::vector<std::optional<std::wstring>> named;
    for (Hive hive : hives) named.push_back(fromClientState(registry, hive));
    for (Hive hive : hives) named.push_back(fromClients(registry, hive));
    std::vector<std::wstring> libraries;
    for (const auto& path : named) {
        if (!path || std::ranges::find(libraries, *path) != libraries.end() || !registry.isFile(*path)) continue;
        libraries.push_back(*path);
    }
    return libraries;
}

}  // namespace kelva::host::webview2
