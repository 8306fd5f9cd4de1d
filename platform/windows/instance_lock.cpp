#include "platform/instance_lock.hpp"

#include <windows.h>

namespace kelva {

Result<InstanceLock> InstanceLock::acquire() {
    // Session-local, created without security attributes and not owned.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\KelvadromeCasual");
    if (!mutex) return fail("CreateMutexW failed.");
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return fail("Kelvadrome is already running.");
    }
    return InstanceLock(reinterpret_cast<std::intptr_t>(mutex));
}

void InstanceLock::release() {
    if (handle_ == none) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = none;
}

}  // namespace kelva
