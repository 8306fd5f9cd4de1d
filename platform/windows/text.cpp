/*
 * Both directions pass through std::u16string, whose units are as wide as a Windows wchar_t, so
 * they are copied one for one.
 */
#include "platform/windows/text.hpp"

#include "core/utf.hpp"

namespace kelva::platform {

std::wstring wide(std::string_view text) {
    const std::u16string utf16 = core::utf16FromUtf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(std::wstring_view text) { return core::utf8FromUtf16(std::u16string(text.begin(), text.end())); }

}  // namespace kelva::platform
