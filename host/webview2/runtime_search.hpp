#pragma once

// Where the installed Evergreen WebView2 Runtime is, found as the runtime's own loader finds
// it: the version folder its updater records under ClientState, per machine and then per
// user, and else the version and install folder it registers under Clients. Kept apart from
// the registry itself, so that the order and the rules are tested on every system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelva::host::webview2 {

enum class Hive { localMachine, currentUser };

// The part of the system the search reads.
class RuntimeRegistry {
public:
    virtual ~RuntimeRegistry() = default;
    // The text value `name` of the key `key` in `hive` (its 32-bit view on a 64-bit system,
    // where the runtime's updater writes), or none when the key or the value is missing or
    // holds no text.
    virtual std::optional<std::wstring> text(Hive hive, std::wstring_view key, std::wstring_view name) const = 0;
    // Whether `path` names an existing file.
    virtual bool isFile(const std::wstring& path) const = 0;
};

// The runtime's client id under EdgeUpdate.
inline constexpr std::wstring_view runtimeClientStateKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::wstring_view runtimeClientsKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Every runtime library that a registration names and that exists, in the order to try
// them, each once: <EBWebView folder>\EBWebView\x64\EmbeddedBrowserWebView.dll from
// ClientState in HKLM, then in HKCU; then <location>\<pv>\EBWebView\x64\... from Clients in
// HKLM, then in HKCU. An empty folder, location or version, and the version 0.0.0.0 (left
// behind when the runtime is removed), name nothing.
std::vector<std::wstring> runtimeLibraries(const RuntimeRegistry& registry);

}  // namespace kelva::host::webview2
