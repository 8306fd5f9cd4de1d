#pragma once

// The single-instance lock: one copy of the program per logon session. On Windows the
// named mutex "Local\KelvadromeCasual"; on Linux an exclusive flock on
// "KelvadromeCasual.lock" in XDG_RUNTIME_DIR (one per logon session), or else in the
// temporary folder with the user id in the file's name.

#include <cstdint>

#include "core/result.hpp"

namespace kelva::platform {

class InstanceLock {
public:
    // Takes the lock. Fails when another copy holds it or it cannot be made.
    static core::Result<InstanceLock> acquire();

    InstanceLock(InstanceLock&& other) noexcept : handle_(other.handle_) { other.handle_ = none; }
    InstanceLock& operator=(InstanceLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = none;
        }
        return *this;
    }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // Gives the lock up now; harmless when it is already given up.
    void release();

private:
    static constexpr std::intptr_t none = -1;
    explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
    // The descriptor of the locked file, or the mutex's handle.
    std::intptr_t handle_ = none;
};

// Brings the window of the copy that holds the lock forward: restored when it is minimised,
// then in front of every other window. Its window is found by its class; without one nothing
// happens. The Linux program leaves the running copy as it is.
void showRunningCopy();

}  // namespace kelva::platform
