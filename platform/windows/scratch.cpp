// A capture's scratch files: a new temporary folder, its removal with everything in it,
// and reading a file in pieces.
#include <windows.h>

#include <system_error>

#include "platform/windows/system_error.hpp"
#include "platform/system_platform.hpp"

namespace kelva::platform {
core::Result<core::Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return core::fail("GetTempPathW: " + systemMessage(GetLastError()));
    const core::Path base(std::wstring(buffer, length));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path folder = base / core::pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return core::fail(pathError("mkdir", folder, code));
    }
    return core::fail(pathError("mkdir", base / core::pathFromUtf8(std::string(prefix) + "*"), ERROR_ALREADY_EXISTS));
}

core::Result<void> SystemPlatform::removeTree(const core::Path& path) {
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed) return core::fail("remove " + core::utf8(path) + ": " + failed.message());
    return {};
}

core::Result<OpenFile> SystemPlatform::openForReading(const core::Path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return core::fail(pathError("open", path, GetLastError()));
    return OpenFile{path, reinterpret_cast<std::intptr_t>(file)};
}

core::Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer.data(), want, &got, nullptr)) {
        return core::fail(pathError("read", file.path, GetLastError()));
    }
    return got;
}

}  // namespace kelva::platform
