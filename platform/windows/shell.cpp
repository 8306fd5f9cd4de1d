// The Windows shell: the protocol registration in HKEY_CLASSES_ROOT, CommandLineToArgvW,
// ShellExecuteW, and the search of PATH.
#include <windows.h>
// Need the types of windows.h.
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/system_platform.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/text.hpp"

namespace kelva::platform {
namespace {

// PATH entries as Windows writes them: separated by semicolons, and quoted when they
// hold one.
std::vector<std::string> pathEntries(std::string_view list) {
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (char c : list) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

}  // namespace

core::Result<std::string> SystemPlatform::protocolCommand(std::string_view scheme) {
    const std::wstring name = wide(scheme) + L"\\shell\\open\\command";
    const std::string where = "HKEY_CLASSES_ROOT\\" + narrow(name);
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return core::fail(systemError("open", where, static_cast<DWORD>(rc)));
    DWORD type = 0, size = 0;
    std::wstring value;
    rc = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        value.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = size;
        rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
        value.resize(wcsnlen(value.data(), bytes / sizeof(wchar_t)));
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return core::fail(systemError("read", where, static_cast<DWORD>(rc)));
    // An expandable string is used as stored: its references are not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return core::fail("read " + where + ": the value is not a string.");
    return narrow(value);
}

core::Result<std::vector<std::string>> SystemPlatform::splitCommandLine(std::string_view commandLine) {
    const std::wstring text = wide(commandLine);
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(text.c_str(), &count);
    if (!parts) return core::fail("CommandLineToArgvW: " + systemMessage(GetLastError()));
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(parts[i]));
    LocalFree(parts);
    return arguments;
}

core::Result<void> SystemPlatform::openAddress(std::string_view address) {
    if (address.find('\0') != std::string_view::npos) return core::fail(systemMessage(ERROR_INVALID_PARAMETER));
    const std::wstring file = wide(address);
    // Handlers may be shell extensions, which need COM on this thread; the window thread
    // already has it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const DWORD code = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (reinterpret_cast<INT_PTR>(result) > 32) return {};
    return core::fail(systemMessage(code == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : code));
}

std::optional<core::Path> SystemPlatform::findOnPath(std::string_view name) {
    const auto list = environment("PATH");
    if (!list || name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    for (const std::string& entry : pathEntries(*list)) {
        const core::Path folder = core::pathFromUtf8(entry);
        // A relative entry depends on the current folder: it does not count.
        if (entry.empty() || !folder.is_absolute()) continue;
        const core::Path candidate = folder / core::pathFromUtf8(name);
        const auto kind = fileKind(candidate, true);
        if (kind && *kind == FileKind::regular) return candidate;
    }
    return std::nullopt;
}

}  // namespace kelva::platform
