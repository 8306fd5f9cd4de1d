// A capture's scratch files: a new temporary folder, its removal with everything in it,
// and reading a file in pieces.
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


}  // namespace

core::Result<core::Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    const auto given = environment("TMPDIR");
    const core::Path base = given && !given->empty() ? core::pathFromUtf8(*given) : core::Path("/tmp");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path folder = base / core::pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST) return core::fail(pathError("mkdir", folder, errno));
    }
    return core::fail(pathError("mkdir", base / core::pathFromUtf8(std::string(prefix) + "*"), EEXIST));
}

core::Result<void> SystemPlatform::removeTree(const core::Path& path) {
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed) return core::fail(pathError("remove", path, failed.value()));
    return {};
}

core::Result<OpenFile> SystemPlatform::openForReading(const core::Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fail(pathError("open", path, errno));
    return OpenFile{path, fd};
}

core::Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.handle), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return core::fail(pathError("read", file.path, errno));
    }
}

}  // namespace kelva::platform
