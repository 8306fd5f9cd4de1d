#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/file_names.hpp"
#include "platform/linux/system_error.hpp"

namespace kelva::platform {
namespace {

// The logon session's runtime folder holds one lock per session; without one, the
// temporary folder is shared by every user, so the name carries the user id.
std::string lockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/" + std::string(core::instanceLockName) + ".lock";
    std::string temporary = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) temporary = tmp;
    return temporary + "/" + std::string(core::instanceLockName) + "-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace

core::Result<InstanceLock> InstanceLock::acquire() {
    const std::string path = lockPath();
    // No link is followed: in a shared folder another user could plant one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return core::fail(systemError("open", path, errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return core::fail("Kelvadrome is already running.");
        return core::fail(systemError("flock", path, code));
    }
    return InstanceLock(fd);
}

void InstanceLock::release() {
    if (handle_ == none) return;
    ::close(static_cast<int>(handle_));
    handle_ = none;
}

void showRunningCopy() {}

}  // namespace kelva::platform
