// A capture's scratch files: a new temporary folder, its removal with everything in it,
// and reading a file in pieces.
#include <windows.h>

#include <system_error>

#include "platform/windows/text.hpp"
#include "platform/system_platform.hpp"

namespace kelva {
namespace {

Error fileError(std::string_view operation, const Path& path, DWORD code) {
    Error error{std::string(operation) + " " + utf8(path) + ": " + systemMessage(code)};
    error.notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return error;
}

}  // namespace

Result<Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return fail("GetTempPathW: " + systemMessage(GetLastError()));
    const Path base(std::wstring(buffer, length));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Path folder = base / pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return fail(fileError("mkdir", folder, code));
    }
    return fail(fileError("mkdir", base / pathFromUtf8(std::string(prefix) + "*"), ERROR_ALREADY_EXISTS));
}

Result<void> SystemPlatform::removeTree(const Path& path) {
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed) return fail("remove " + utf8(path) + ": " + failed.message());
    return {};
}

Result<OpenFile> SystemPlatform::openForReading(const Path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(fileError("open", path, GetLastError()));
    return OpenFile{path, reinterpret_cast<std::intptr_t>(file)};
}

Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer.data(), want, &got, nullptr)) {
        return fail(fileError("read", file.path, GetLastError()));
    }
    return got;
}

}  // namespace kelva
