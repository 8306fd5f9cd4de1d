#include "host/webview2/runtime.hpp"

#include <optional>
#include <string>

namespace kelva::host::webview2 {
namespace {

struct Registration {
    HKEY root;
    const wchar_t* key;
};

// The Evergreen runtime's client id under EdgeUpdate, per machine (written by the 32-bit
// updater, hence WOW6432Node) and per user.
const Registration registrations[] = {
    {HKEY_LOCAL_MACHINE,
     L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
};

std::optional<std::wstring> readText(const Registration& registration, const wchar_t* name) {
    DWORD size = 0;
    if (::RegGetValueW(registration.root, registration.key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t))
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(registration.root, registration.key, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    return text;
}

// <location>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll, when the registration
// names an installed version ("pv" is empty or 0.0.0.0 once the runtime is removed).
std::optional<std::wstring> libraryPath(const Registration& registration) {
    const auto version = readText(registration, L"pv");
    const auto location = readText(registration, L"location");
    if (!version || !location || version->empty() || *version == L"0.0.0.0" || location->empty())
        return std::nullopt;
    return *location + L"\\" + *version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

}  // namespace

core::Result<CreateEnvironment> loadInstalledRuntime() {
    for (const Registration& registration : registrations) {
        const auto path = libraryPath(registration);
        if (!path) continue;
        // The library's own folder first, for the libraries it loads in turn.
        HMODULE library = ::LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library) continue;
        const FARPROC entry = ::GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal");
        if (entry) return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(entry));
        ::FreeLibrary(library);
    }
    return core::fail("The WebView2 Runtime is not installed.");
}

}  // namespace kelva::host::webview2
