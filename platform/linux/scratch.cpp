// A capture's scratch files: a new temporary folder, the folders left behind by earlier
// ones, removal with everything in it, and reading a file in pieces.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/linux/system_error.hpp"
#include "platform/system_platform.hpp"

namespace kelva::platform {
namespace {

// An empty TMPDIR counts as unset. Creation and the later search both ask here, so they look in
// the same place as long as the variable stays the same.
core::Path temporaryBase(SystemPlatform& platform) {
    const auto given = platform.environment("TMPDIR");
    return given && !given->empty() ? core::pathFromUtf8(*given) : core::Path("/tmp");
}

}  // namespace

core::Result<core::Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    const core::Path base = temporaryBase(*this);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path folder = base / core::pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        // Creating the folder is itself the test that the name is free, which leaves no gap
        // between check and use. Mode 0700 keeps other users out.
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST) return core::fail(pathError("mkdir", folder, errno));
    }
    return core::fail(pathError("mkdir", base / core::pathFromUtf8(std::string(prefix) + "*"), EEXIST));
}

core::Result<std::vector<TemporaryFolder>> SystemPlatform::temporaryFolders(std::string_view prefix) {
    const core::Path base = temporaryBase(*this);
    DIR* folder = ::opendir(base.c_str());
    if (!folder) return core::fail(pathError("open", base, errno));
    std::vector<TemporaryFolder> found;
    for (;;) {
        // A null entry means either the end or an error, and only errno tells them apart. It must
        // be zero before each read, as the calls further down the loop may have set it.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) break;
        if (!std::string_view(entry->d_name).starts_with(prefix)) continue;
        struct stat info {};
        // The temporary folder is shared by every user; only this user's own folders count.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Links were not followed, so a link to a folder shows up as a link and is passed over.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // Both parts are added before the conversion, so 5 s and 250000000 ns become 5.25 s after
        // the epoch.
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        found.push_back({base / entry->d_name, modified});
    }
    const int code = errno;
    ::closedir(folder);
    if (code != 0) return core::fail(pathError("read", base, code));
    return found;
}

core::Result<void> SystemPlatform::removeTree(const core::Path& path) {
    std::error_code failed;
    // Links inside the tree are removed without touching their targets, and a path that does not
    // exist counts as success. After a failure, part of the tree may already be gone.
    std::filesystem::remove_all(path, failed);
    if (failed) return core::fail(pathError("remove", path, failed.value()));
    return {};
}

core::Result<OpenFile> SystemPlatform::openForReading(const core::Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fail(pathError("open", path, errno));
    return OpenFile{path, fd};
}

// For a buffer that is not empty, 0 means the end of the file. A count below the buffer's size
// does not, so a caller has to go on reading until it gets 0.
core::Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.handle), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return core::fail(pathError("read", file.path, errno));
    }
}

}  // namespace kelva::platform
