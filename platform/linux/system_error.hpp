#pragma once

// The one translation of a Linux error number into an error the page can show: the
// operation, what it was done to, and the system's own text for the number.

#include <string_view>

#include "core/result.hpp"
#include "core/utf.hpp"

namespace kelva::platform {

// "<operation> <subject>: <system text>", marked not-found for ENOENT; for a path, the
// subject is the path.
core::Error systemError(std::string_view operation, std::string_view subject, int code);
core::Error pathError(std::string_view operation, const core::Path& path, int code);

}  // namespace kelva::platform
