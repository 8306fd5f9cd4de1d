/*
 * Implements environment, files, folders, clocks and random bytes on plain system calls, turning a
 * failed call's errno into a failed result. Reads, writes and random bytes are retried when a
 * signal interrupts them. A safe replacement of a file goes through createTemporaryFile, writeAll,
 * flushToDisk, close and replaceFile in that order, so that the contents reach the disk before the
 * rename makes them visible. OpenFile carries the descriptor through these steps, and a failed
 * write or flush leaves it open for the caller to close.
 */
#include <fcntl.h>
#include <malloc.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux/system_error.hpp"
#include "platform/system_platform.hpp"

namespace kelva::platform {

std::optional<std::string> SystemPlatform::environment(std::string_view name) {
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    // Only this name has substitutes. With XDG_DATA_HOME unset or empty and HOME=/home/a, the
    // result is /home/a/.local/share. A variable that is set but empty was already returned above
    // as an empty string.
    if (key != "LOCALAPPDATA") return std::nullopt;
    // The per-user application-data folder of the desktop stands in for Windows'.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data);
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
    return std::nullopt;
}

core::Result<std::string> SystemPlatform::readFile(const core::Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fail(pathError("open", path, errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            return core::fail(pathError("read", path, code));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

core::Result<FileKind> SystemPlatform::fileKind(const core::Path& path, bool followLinks) {
    struct stat info {};
    // A symlink can be reported only when links are not followed; when they are, a link whose
    // target is missing fails instead.
    const int rc = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) return core::fail(pathError(followLinks ? "stat" : "lstat", path, errno));
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    if (S_ISLNK(info.st_mode)) return FileKind::symlink;
    return FileKind::other;
}

core::Result<void> SystemPlatform::createFolders(const core::Path& path, bool ownerOnly) {
    const mode_t mode = ownerOnly ? 0700 : 0777;
    core::Path partial;
    // Works from the top down: /a/b tries /, then /a, then /a/b. EEXIST is accepted whatever kind
    // of entry is there, so the stat after the loop has to confirm that the full path is a folder.
    // The mode applies only to folders made here, less the umask.
    for (const core::Path& element : path) {
        partial /= element;
        if (::mkdir(partial.c_str(), mode) == 0 || errno == EEXIST) continue;
        return core::fail(pathError("mkdir", partial, errno));
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return core::fail(pathError("mkdir", path, errno));
    if (!S_ISDIR(info.st_mode)) return core::fail(pathError("mkdir", path, ENOTDIR));
    return {};
}

core::Result<OpenFile> SystemPlatform::createTemporaryFile(const core::Path& folder, std::string_view prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path path = folder / (std::string(prefix) + uniqueSuffix(*this));
        // O_EXCL refuses a name that exists, even as a link, so no existing file is ever opened or
        // overwritten. Only such a clash draws another suffix; other errors end the attempts at
        // once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return OpenFile{path, fd};
        if (errno != EEXIST) return core::fail(pathError("open", path, errno));
    }
    return core::fail(pathError("open", folder / (std::string(prefix) + "*"), EEXIST));
}

core::Result<void> SystemPlatform::writeAll(OpenFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(file.handle), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(pathError("write", file.path, errno));
        }
        // A write may take only part of the text: if 4 of 10 bytes went out, the next round offers
        // the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

core::Result<void> SystemPlatform::flushToDisk(OpenFile& file) {
    if (::fsync(static_cast<int>(file.handle)) != 0) return core::fail(pathError("sync", file.path, errno));
    return {};
}

core::Result<void> SystemPlatform::close(OpenFile& file) {
    const int fd = static_cast<int>(file.handle);
    // Cleared before the call because Linux releases the descriptor even when close reports an
    // error. Closing it again could hit an unrelated file that has since been given the same
    // number.
    file.handle = -1;
    if (::close(fd) != 0) return core::fail(pathError("close", file.path, errno));
    return {};
}

core::Result<void> SystemPlatform::replaceFile(const core::Path& from, const core::Path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Kept before the message is built, since making the strings could change errno.
        const int code = errno;
        return core::fail(systemError("rename", core::utf8(from) + " " + core::utf8(to), code));
    }
    // Once renamed, the file is replaced for every reader, so the write is done. Syncing
    // the folder makes the new entry survive a power cut too; a folder that refuses it
    // cannot undo the rename, so that failure is not the caller's to hear about.
    const core::Path folder = to.parent_path().empty() ? core::Path(".") : to.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return {};
}

core::Result<void> SystemPlatform::removeFile(const core::Path& path) {
    if (::unlink(path.c_str()) != 0) return core::fail(pathError("remove", path, errno));
    return {};
}

core::Result<void> SystemPlatform::randomBytes(std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // A large request can return fewer bytes than asked for, so each round fills only what is
        // still missing.
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(std::string("getrandom: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::chrono::steady_clock::time_point SystemPlatform::monotonicNow() { return std::chrono::steady_clock::now(); }

std::chrono::system_clock::time_point SystemPlatform::wallNow() { return std::chrono::system_clock::now(); }

LocalTime SystemPlatform::localTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    // The C fields count years from 1900 and months from 0. The offset turns from seconds east of
    // UTC into minutes: 7200 gives 120, and -12600 gives -210.
    return LocalTime{parts.tm_year + 1900,
                     parts.tm_mon + 1,
                     parts.tm_mday,
                     parts.tm_hour,
                     parts.tm_min,
                     parts.tm_sec,
                     static_cast<int>(parts.tm_gmtoff / 60)};
}

// A request can carry 1 MiB of flag JSON and its reply twice as much. Memory freed after
// one is kept for the next rather than handed back to the system and faulted in afresh,
// which cost about a fifth of an inspection's round trip.
void keepFreedMemory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

Platform& systemPlatform() {
    // The comma operator sets the allocator's thresholds before the object is built. Both happen
    // once, on the first call, even when several threads arrive together.
    static SystemPlatform platform = (keepFreedMemory(), SystemPlatform());
    return platform;
}

}  // namespace kelva::platform
