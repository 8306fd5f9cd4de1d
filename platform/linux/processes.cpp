// Processes on Linux: the /proc scan that stands in for the Toolhelp snapshot, and the
// hidden child with a time limit (posix_spawn, streams on /dev/null, its own process
// group so that the kill at the limit reaches everything it started).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "platform/linux/system_error.hpp"
#include "platform/system_platform.hpp"

extern char** environ;

namespace kelva::platform {
namespace {

// The part after the last of `separators`.
std::string_view lastElement(std::string_view path, std::string_view separators) {
    const std::size_t at = path.find_last_of(separators);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// Wine runs every Windows program as its own loader; the program is its first argument.
bool isWineLoader(std::string_view name) {
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

std::string firstArgument(const std::string& folder) {
    const int fd = ::open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return {};
    return std::string(buffer, ::strnlen(buffer, static_cast<std::size_t>(n)));
}

// The image name of one process, or nothing for a kernel thread or a process that ended
// while the scan ran. When the executable's link cannot be read (another user's process),
// the first argument names it, as it does for a program run through Wine.
std::string imageName(const std::string& folder) {
    char target[4096];
    const ssize_t n = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    if (n > 0) {
        std::string_view exe(target, static_cast<std::size_t>(n));
        if (exe.ends_with(" (deleted)")) exe.remove_suffix(10);
        const std::string_view name = lastElement(exe, "/");
        if (!isWineLoader(name)) return std::string(name);
    }
    return std::string(lastElement(firstArgument(folder), "/\\"));
}

std::optional<std::uint32_t> processID(std::string_view name) {
    std::uint32_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty() || name[0] == '0') return std::nullopt;
    return pid;
}

// Waits up to `timeout` for the child's end, without reaping it.
void waitForEnd(int pidfd, std::chrono::milliseconds timeout) {
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), 1 << 30)));
        return;
    }
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(10)));
}

}  // namespace

core::Result<std::vector<ProcessEntry>> SystemPlatform::processes() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return core::fail(systemError("open", "/proc", errno));
    std::vector<ProcessEntry> list;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(proc);
        if (!entry) break;
        const auto pid = processID(entry->d_name);
        if (!pid) continue;
        std::string image = imageName(std::string("/proc/") + entry->d_name);
        if (!image.empty()) list.push_back({*pid, std::move(image)});
    }
    const int code = errno;
    ::closedir(proc);
    if (code != 0) return core::fail(systemError("read", "/proc", code));
    return list;
}

ChildResult SystemPlatform::runHidden(const core::Path& program, std::span<const std::string> arguments,
                                      std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0) return {ChildResult::Ending::notStarted, 0, systemError("start", name, started).message};

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            // Not our child any more (with child signals ignored the system reaps it): it
            // ended, but nobody can say how, so it cannot count as a success.
            const int code = errno;
            if (pidfd >= 0) ::close(pidfd);
            return {ChildResult::Ending::unknown, 0, systemError("wait", name, code).message};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            killed = true;
            break;
        }
        waitForEnd(pidfd, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    if (pidfd >= 0) ::close(pidfd);
    if (killed) return {ChildResult::Ending::killed, 0, {}};
    if (WIFEXITED(status)) return {ChildResult::Ending::exited, static_cast<std::uint32_t>(WEXITSTATUS(status)), {}};
    return {ChildResult::Ending::exited, 128u + static_cast<std::uint32_t>(WTERMSIG(status)), {}};
}

}  // namespace kelva::platform
