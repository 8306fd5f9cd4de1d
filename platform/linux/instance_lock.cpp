#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelva {
namespace {

// The logon session's runtime folder holds one lock per session; without one, the
// temporary folder is shared by every user, so the name carries the user id.
std::string lockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/KelvadromeCasual.lock";
    std::string temporary = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) temporary = tmp;
    return temporary + "/KelvadromeCasual-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace

Result<InstanceLock> InstanceLock::acquire() {
    const std::string path = lockPath();
    // No link is followed: in a shared folder another user could plant one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return fail("Kelvadrome is already running.");
        return fail("flock " + path + ": " + std::strerror(code));
    }
    return InstanceLock(fd);
}

void InstanceLock::release() {
    if (handle_ == none) return;
    ::close(static_cast<int>(handle_));
    handle_ = none;
}

}  // namespace kelva
