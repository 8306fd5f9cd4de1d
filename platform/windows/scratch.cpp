// A capture's scratch files: a new temporary folder, the folders left behind by earlier
// ones, removal with everything in it, and reading a file in pieces.
#include <windows.h>

#include <system_error>

#include "platform/system_platform.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/text.hpp"

namespace kelva::platform {
namespace {

// The user's own temporary folder.
core::Result<core::Path> temporaryBase() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // 0 means failure, and a length above MAX_PATH is the size the call would have needed, in
    // which case the buffer does not hold the path.
    if (length == 0 || length > MAX_PATH) return core::fail("GetTempPathW: " + systemMessage(GetLastError()));
    return core::Path(std::wstring(buffer, length));
}

// FILETIME counts 100-ns intervals since 1601; the system clock counts since 1970.
std::chrono::system_clock::time_point wallTime(FILETIME time) {
    // A FILETIME of exactly this value becomes 0, the start of 1970; one that is 10,000,000 higher
    // becomes one second after it.
    constexpr long long epochDifference = 116444736000000000LL;
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
    // undefined.
    const long long ticks =
        static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<long long, std::ratio<1, 10000000>>(ticks - epochDifference)));
}

}  // namespace

core::Result<core::Path> SystemPlatform::createTemporaryFolder(std::string_view prefix) {
    auto found = temporaryBase();
    if (!found) return core::fail(found.error());
    const core::Path& base = *found;
    // Only a name that is already taken is worth another suffix; with any other error a new name
    // would not help, so it ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path folder = base / core::pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        // The call fails on an existing folder, so success proves that this call made the folder
        // and that it starts out empty.
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return core::fail(pathError("mkdir", folder, code));
    }
    // After 100 taken names no single one is to blame, so the error shows the prefix followed by
    // an asterisk.
    return core::fail(pathError("mkdir", base / core::pathFromUtf8(std::string(prefix) + "*"), ERROR_ALREADY_EXISTS));
}

core::Result<std::vector<TemporaryFolder>> SystemPlatform::temporaryFolders(std::string_view prefix) {
    auto base = temporaryBase();
    if (!base) return core::fail(base.error());
    // The prefix becomes part of a search pattern as it stands, so it must not contain wildcards
    // of its own.
    const core::Path pattern = *base / (wide(prefix) + L"*");
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // No match is an empty list and no error. A missing temporary folder gives
        // ERROR_PATH_NOT_FOUND instead and does fail.
        if (code == ERROR_FILE_NOT_FOUND) return std::vector<TemporaryFolder>{};
        return core::fail(pathError("open", *base, code));
    }
    std::vector<TemporaryFolder> found;
    do {
        const DWORD attributes = entry.dwFileAttributes;
        // The pattern matches plain files too, and a junction or folder link carries the directory
        // flag as well, so both tests are needed.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            found.push_back({*base / entry.cFileName, wallTime(entry.ftLastWriteTime)});
        }
    } while (FindNextFileW(search, &entry));
    // Saved before FindClose, which may change the last error.
    const DWORD code = GetLastError();
    FindClose(search);
    // A listing that broke off halfway is reported as an error, not returned as if it were
    // complete.
    if (code != ERROR_NO_MORE_FILES) return core::fail(pathError("read", *base, code));
    return found;
}

core::Result<void> SystemPlatform::removeTree(const core::Path& path) {
    std::error_code failed;
    // A path that does not exist sets no error, so removing a tree twice succeeds. Links inside
    // the tree are removed themselves, not what they point to.
    std::filesystem::remove_all(path, failed);
    if (failed) return core::fail("remove " + core::utf8(path) + ": " + failed.message());
    return {};
}

core::Result<OpenFile> SystemPlatform::openForReading(const core::Path& path) {
    // Sharing everything lets the file be opened while another process still has it open for
    // writing, and lets others rename or delete it meanwhile.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return core::fail(pathError("open", path, GetLastError()));
    return OpenFile{path, reinterpret_cast<std::intptr_t>(file)};
}

core::Result<std::size_t> SystemPlatform::readSome(OpenFile& file, std::span<char> buffer) {
    DWORD got = 0;
    // Keeps the size within a DWORD: a 4 GiB buffer would otherwise be cut to 0 bytes, and the
    // empty read would look like the end of the file.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer.data(), want, &got, nullptr)) {
        return core::fail(pathError("read", file.path, GetLastError()));
    }
    return got;
}

}  // namespace kelva::platform
