/*
 * Implements files, environment, randomness and clocks on Win32 calls and owns the one
 * SystemPlatform object. File errors are built from GetLastError, which must be read before
 * another call can change it. Handles needed within one method are closed by Handle, while those
 * stored in an OpenFile stay open until close. To save a file durably, call createTemporaryFile,
 * writeAll, flushToDisk, close and replaceFile in that order.
 */
#include <windows.h>

#include "platform/system_platform.hpp"
// Needs the types of windows.h.
#include <bcrypt.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/windows/held_files.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/text.hpp"

namespace kelva::platform {
namespace {

// Closes a handle at the end of its scope. Both null and INVALID_HANDLE_VALUE count as no handle,
// because Win32 calls differ in which one they return on failure. Copying is deleted, as two
// copies would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE asHandle(const OpenFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

}  // namespace

std::optional<std::string> SystemPlatform::environment(std::string_view name) {
    const std::wstring key = wide(name);
    // A size of 0 does not say why, so the last error is cleared first: afterwards only
    // ERROR_ENVVAR_NOT_FOUND means unset, and any other outcome gives an empty value.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    // The first call counts the terminating null, this one does not: for "abc" the size is 4 and
    // the length 3, so the resize drops the null.
    const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), size);
    value.resize(length);
    return narrow(value);
}

core::Result<std::string> SystemPlatform::readFile(const core::Path& path) {
    // Without these sharing flags the open would fail while another program has the file open for
    // writing.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return core::fail(pathError("open", path, GetLastError()));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            // The error is built before the destructor of `file` runs, so closing the handle
            // cannot change the code that is reported.
            return core::fail(pathError("read", path, GetLastError()));
        }
        // Only a successful read of 0 bytes marks the end; a partly filled buffer does not.
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

core::Result<FileKind> SystemPlatform::fileKind(const core::Path& path, bool followLinks) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The second flag opens a
    // link itself instead of its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Access 0 is enough to query attributes, so the contents need not be readable by this user.
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr));
    if (!file.valid()) return core::fail(pathError(followLinks ? "stat" : "lstat", path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        return core::fail(pathError(followLinks ? "stat" : "lstat", path, GetLastError()));
    }
    // Tested before the directory flag, because a link to a folder carries both.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::symlink;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
    return FileKind::regular;
}

// New folders inherit the access rules of the per-user profile folder they are made
// in, which already limits them to their owner.
core::Result<void> SystemPlatform::createFolders(const core::Path& path, bool) {
    // Grows the path one element at a time: for C:\a\b it becomes C:, C:\, C:\a and C:\a\b, and
    // the first two are skipped because nothing follows their root.
    core::Path partial;
    for (const core::Path& element : path) {
        partial /= element;
        if (!partial.has_relative_path()) continue;  // a drive or share root
        if (CreateDirectoryW(partial.c_str(), nullptr)) continue;
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return core::fail(pathError("mkdir", partial, code));
    }
    // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the loop alone does
    // not prove that the path is a folder.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return core::fail(pathError("mkdir", path, GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return core::fail(pathError("mkdir", path, ERROR_DIRECTORY));
    return {};
}

core::Result<OpenFile> SystemPlatform::createTemporaryFile(const core::Path& folder, std::string_view prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const core::Path path = folder / core::pathFromUtf8(std::string(prefix) + uniqueSuffix(*this));
        // CREATE_NEW refuses an existing file, so a file of another owner is never overwritten;
        // share mode 0 keeps others from opening this one until it is closed.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return OpenFile{path, reinterpret_cast<std::intptr_t>(file)};
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS) return core::fail(pathError("open", path, code));
    }
    return core::fail(pathError("open", folder / core::pathFromUtf8(std::string(prefix) + "*"), ERROR_FILE_EXISTS));
}

core::Result<void> SystemPlatform::writeAll(OpenFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so large data goes out in pieces: 3 GiB takes three
        // full writes of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        DWORD written = 0;
        if (!WriteFile(asHandle(file), bytes.data(), chunk, &written, nullptr)) {
            return core::fail(pathError("write", file.path, GetLastError()));
        }
        // Advances by what was really written, so a partial write continues where it stopped.
        bytes.remove_prefix(written);
    }
    return {};
}

core::Result<void> SystemPlatform::flushToDisk(OpenFile& file) {
    // Has to come before the file is closed and renamed; otherwise the new name could survive a
    // power loss without its contents.
    if (!FlushFileBuffers(asHandle(file))) return core::fail(pathError("sync", file.path, GetLastError()));
    return {};
}

core::Result<void> SystemPlatform::close(OpenFile& file) {
    const HANDLE handle = asHandle(file);
    // Cleared before the result is known, so that a failed close leaves no old handle value in
    // `file` to be used again.
    file.handle = -1;
    if (!CloseHandle(handle)) return core::fail(pathError("close", file.path, GetLastError()));
    return {};
}

DWORD retryWhileHeld(const std::function<DWORD()>& attempt,
                     const std::function<void(std::chrono::milliseconds)>& pause) {
    DWORD code = attempt();
    // `made` counts the attempt above, so a file that stays held gets five attempts with four
    // pauses. Replacing a target that is open elsewhere can give ERROR_ACCESS_DENIED, so that code
    // is retried too; a real refusal of rights is therefore reported only after all attempts.
    for (int made = 1; made < heldFileAttempts && (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED);
         ++made) {
        pause(heldFilePause);
        code = attempt();
    }
    return code;
}

// One call both moves the file and, with write-through, makes the move durable; there is
// no later step that could fail after the target was replaced.
core::Result<void> SystemPlatform::replaceFile(const core::Path& from, const core::Path& to) {
    const DWORD code = retryWhileHeld(
        [&] {
            // Copying is not allowed by the flags, so both paths must be on the same volume.
            return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? ERROR_SUCCESS
                       : GetLastError();
        },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
    if (code != ERROR_SUCCESS) return core::fail(systemError("rename", core::utf8(from) + " " + core::utf8(to), code));
    return {};
}

core::Result<void> SystemPlatform::removeFile(const core::Path& path) {
    if (!DeleteFileW(path.c_str())) return core::fail(pathError("remove", path, GetLastError()));
    return {};
}

core::Result<void> SystemPlatform::randomBytes(std::span<std::byte> out) {
    const NTSTATUS rc = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS is a failure only when negative, so the test is not for zero.
    if (rc < 0) return core::fail("BCryptGenRandom failed.");
    return {};
}

std::chrono::steady_clock::time_point SystemPlatform::monotonicNow() { return std::chrono::steady_clock::now(); }

std::chrono::system_clock::time_point SystemPlatform::wallNow() { return std::chrono::system_clock::now(); }

LocalTime SystemPlatform::localTime(std::chrono::system_clock::time_point when) {
    // FILETIME counts 100-ns intervals since 1601; the system clock counts since 1970.
    constexpr long long epochDifference = 116444736000000000LL;
    // Whole seconds only, as LocalTime has no fraction. A time of 0 gives the FILETIME
    // 116444736000000000.
    const auto ticks = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const ULONGLONG fileTime = static_cast<ULONGLONG>(ticks * 10000000LL + epochDifference);
    FILETIME utcFile{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&utcFile, &utc);
    // The null zone stands for the one currently set in the system; daylight saving is applied for
    // the given date.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    FILETIME localFile{};
    SystemTimeToFileTime(&local, &localFile);
    const long long localTicks =
        static_cast<long long>((static_cast<ULONGLONG>(localFile.dwHighDateTime) << 32) | localFile.dwLowDateTime);
    // The local time is read back as if it were UTC, so the difference is the offset. A minute has
    // 600,000,000 ticks: two hours ahead is 72,000,000,000 ticks, or 120, and five hours behind
    // gives -300.
    const int offset = static_cast<int>((localTicks - static_cast<long long>(fileTime)) / 600000000LL);
    return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, offset};
}

Platform& systemPlatform() {
    // Made at the first call, once even if several threads call together, and shared by all
    // callers.
    static SystemPlatform platform;
    return platform;
}

}  // namespace kelva::platform
