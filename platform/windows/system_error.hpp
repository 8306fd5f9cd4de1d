#pragma once

// The one translation of a Windows error code into an error the page can show: the
// operation, what it was done to, and the system's own text for the code.

#include <windows.h>

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/utf.hpp"

namespace kelva::platform {

// The system's own text for an error code, without the trailing line break.
std::string systemMessage(DWORD code);

// "<operation> <subject>: <system text>", marked not-found for a missing file or folder;
// for a path, the subject is the path.
core::Error systemError(std::string_view operation, std::string_view subject, DWORD code);
core::Error pathError(std::string_view operation, const core::Path& path, DWORD code);

}  // namespace kelva::platform
