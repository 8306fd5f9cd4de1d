#pragma once

#include <windows.h>

#include "core/utf.hpp"
#include "platform/platform.hpp"

namespace kelva::platform {

// How the child `process`, started from `program`, ended once it is no longer running. An
// exit status that cannot be read is no success.
ChildResult endingOf(HANDLE process, const core::Path& program);

}  // namespace kelva::platform
