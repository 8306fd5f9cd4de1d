// A capture's scratch files: a new temporary folder, its removal with everything in it,
// and reading a file in pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/system_platform.hpp"

namespace kelva {
namespace {

Error fileError(std::string_view operation, const Path& path, int code) {
    Error error{std::string(operation) + " " + utf8(path) + ": " + std::strerror(code)};
    error.notFound = code == ENOENT;
    return error;
}

}  // namespace

Result<Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    const auto given = environment("TMPDIR");
    const Path base = given && !given->empty() ? pathFromUtf8(*given) : Path("/tmp");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Path folder = base / pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST) return fail(fileError("mkdir", folder, errno));
    }
    return fail(fileError("mkdir", base / pathFromUtf8(std::string(prefix) + "*"), EEXIST));
}

Result<void> SystemPlatform::removeTree(const Path& path) {
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed) return fail(fileError("remove", path, failed.value()));
    return {};
}

Result<OpenFile> SystemPlatform::openForReading(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(fileError("open", path, errno));
    return OpenFile{path, fd};
}

Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.handle), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(fileError("read", file.path, errno));
    }
}

}  // namespace kelva
