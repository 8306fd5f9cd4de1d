/*
 * Turns a Windows error code into an Error: systemMessage fetches the text, systemError puts the
 * operation and subject before it, and pathError supplies a path as the subject.
 */
#include "platform/windows/system_error.hpp"

#include "platform/windows/text.hpp"

namespace kelva::platform {

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast and the
    // LocalFree below. Inserts such as %1 stay as they are, since no arguments are given for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : L"";
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "system error " + std::to_string(code) + ".";
    return narrow(message);
}

core::Error systemError(std::string_view operation, std::string_view subject, DWORD code) {
    // Windows has one code for a missing last element and another for a missing folder on the way
    // to it.
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return core::Error{std::string(operation) + " " + std::string(subject) + ": " + systemMessage(code), missing};
}

core::Error pathError(std::string_view operation, const core::Path& path, DWORD code) {
    return systemError(operation, core::utf8(path), code);
}

}  // namespace kelva::platform
