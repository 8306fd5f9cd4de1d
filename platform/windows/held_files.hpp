#pragma once

// Virus scanners and search indexers open a freshly written file for a moment after it is
// closed. A replacement that meets such a file is tried again a few times before its
// error counts.

#include <windows.h>

#include <chrono>
#include <functional>

namespace kelva::platform {

// Five attempts, 50 ms apart: about 200 ms in all.
inline constexpr int heldFileAttempts = 5;
inline constexpr std::chrono::milliseconds heldFilePause{50};

// Runs `attempt`, which returns a system error code (ERROR_SUCCESS when it worked), until
// it works, fails for another reason than a held file, or has been made heldFileAttempts
// times; `pause` waits between attempts. Returns the last code.
DWORD retryWhileHeld(const std::function<DWORD()>& attempt,
                     const std::function<void(std::chrono::milliseconds)>& pause);

}  // namespace kelva::platform
