#include "host/webview2/runtime.hpp"

#include <optional>
#include <string>

#include "host/webview2/runtime_search.hpp"
#include "platform/platform.hpp"

namespace kelva::host::webview2 {
namespace {

constexpr std::string_view downloadPage = "https://developer.microsoft.com/microsoft-edge/webview2/";

class SystemRegistry final : public RuntimeRegistry {
public:
    std::optional<std::wstring> text(Hive hive, std::wstring_view key, std::wstring_view name) const override {
        // The runtime's updater is a 32-bit program: per machine, its keys are in the
        // 32-bit view.
        const HKEY root = hive == Hive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const REGSAM view = hive == Hive::localMachine ? KEY_WOW64_32KEY : 0;
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(root, std::wstring(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
            return std::nullopt;
        const auto value = read(opened, std::wstring(name));
        ::RegCloseKey(opened);
        return value;
    }

    bool isFile(const std::wstring& path) const override {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

private:
    static std::optional<std::wstring> read(HKEY key, const std::wstring& name) {
        DWORD size = 0;
        if (::RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (::RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        text.resize(text.find(L'\0'));
        return text;
    }
};

}  // namespace

core::Result<CreateEnvironment> loadInstalledRuntime() {
    for (const std::wstring& path : runtimeLibraries(SystemRegistry())) {
        // The library's own folder first, for the libraries it loads in turn.
        HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library) continue;
        const FARPROC entry = ::GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal");
        if (entry) return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(entry));
        ::FreeLibrary(library);
    }
    return core::fail("The WebView2 Runtime is not installed.");
}

void offerRuntimeDownload() {
    const int answer = ::MessageBoxW(nullptr,
                                     L"Kelvadrome needs the Microsoft Edge WebView2 Runtime, which was not found "
                                     L"on this computer.\n\nOpen its download page?",
                                     L"Kelvadrome", MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND);
    if (answer == IDYES) (void)platform::systemPlatform().openAddress(downloadPage);
}

}  // namespace kelva::host::webview2
