#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelva {

// UTF-8 and UTF-16 conversions for the Windows calls; invalid input becomes U+FFFD.
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's own text for an error code, without the trailing line break.
std::string systemMessage(DWORD code);

}  // namespace kelva
