#pragma once

// The UTF-16 strings of the Windows calls, to and from the program's UTF-8; invalid input
// becomes U+FFFD.

#include <string>
#include <string_view>

namespace kelva::platform {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace kelva::platform
