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

void showRunningCopy() {
    const HWND window = ::FindWindowW(wide(core::windowClassName).c_str(), nullptr);
    if (!window) return;
    // Asynchronously, so that a running copy that does not answer cannot hold this one.
    if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
    ::SetForegroundWindow(window);
}

}  // namespace kelva::platform
