// Preloaded into a program under test (LD_PRELOAD), makes chosen system calls fail, so a
// test can see what the program reports when they do. KELVA_FAULTS names the faults,
// separated by commas:
//   folder-open           opening a folder fails with EACCES
//   folder-sync           flushing a folder to disk fails with EIO
//   ignore-child-signals  the program starts with SIGCHLD ignored, as a parent may leave
//                         it, so the system reaps its children before it can wait for them
// The program's own children start without the shim and without the faults.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

namespace {

bool failFolderOpen = false;
bool failFolderSync = false;

bool named(std::string_view list, std::string_view fault) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == fault) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

__attribute__((constructor)) void readFaults() {
    const char* faults = std::getenv("KELVA_FAULTS");
    const std::string_view list = faults ? faults : "";
    failFolderOpen = named(list, "folder-open");
    failFolderSync = named(list, "folder-sync");
    if (named(list, "ignore-child-signals")) ::signal(SIGCHLD, SIG_IGN);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("KELVA_FAULTS");
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

int openFile(OpenFunction real, const char* path, int flags, std::va_list rest) {
    if (failFolderOpen && (flags & O_DIRECTORY)) {
        errno = EACCES;
        return -1;
    }
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const auto real = next<OpenFunction>("open");
    std::va_list rest;
    va_start(rest, flags);
    const int fd = openFile(real, path, flags, rest);
    va_end(rest);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto real = next<OpenFunction>("open64");
    std::va_list rest;
    va_start(rest, flags);
    const int fd = openFile(real, path, flags, rest);
    va_end(rest);
    return fd;
}

extern "C" int fsync(int fd) {
    struct stat info {};
    if (failFolderSync && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}
