#include "platform/instance_lock.hpp"

#include <windows.h>

#include "core/file_names.hpp"
#include "platform/windows/text.hpp"

namespace kelva::platform {

core::Result<InstanceLock> InstanceLock::acquire() {
    // Session-local, created without security attributes and not owned.
    const std::wstring name = L"Local\\" + wide(core::instanceLockName);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return core::fail("CreateMutexW failed.");
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return core::fail("Kelvadrome is already running.");
    }
    return InstanceLock(reinterpret_cast<std::intptr_t>(mutex));
}

void InstanceLock::release() {
    if (handle_ == none) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = none;
}

}  // namespace kelva::platform
