#pragma once

// Every operating-system facility the core uses. The core never includes an OS header;
// it is handed a Platform, which is the real one in the programs and a fake in the unit
// tests where a real system cannot produce a case on demand.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/result.hpp"

namespace kelva {

using Path = std::filesystem::path;

// UTF-8 text to a path and back, the same on every system.
Path pathFromUtf8(std::string_view text);
std::string utf8(const Path& path);

enum class FileKind { regular, directory, symlink, other };

// A file opened for writing; `handle` is the system's descriptor or handle.
struct OpenFile {
    Path path;
    std::intptr_t handle = -1;
};

// Broken-down local time with the zone's offset from UTC, for RFC 3339 dates.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Environment. On Linux LOCALAPPDATA falls back to XDG_DATA_HOME, then ~/.local/share.
    virtual std::optional<std::string> environment(std::string_view name) = 0;

    // Files. Errors name the operation and the path, and set `notFound` for a missing one.
    virtual Result<std::string> readFile(const Path& path) = 0;
    virtual Result<FileKind> fileKind(const Path& path, bool followLinks) = 0;
    virtual Result<void> createFolders(const Path& path, bool ownerOnly) = 0;
    virtual Result<OpenFile> createTemporaryFile(const Path& folder, std::string_view prefix) = 0;
    virtual Result<void> writeAll(OpenFile& file, std::string_view bytes) = 0;
    virtual Result<void> flushToDisk(OpenFile& file) = 0;
    virtual Result<void> close(OpenFile& file) = 0;
    // Replaces `to` if it exists and makes the new name durable.
    virtual Result<void> replaceFile(const Path& from, const Path& to) = 0;
    virtual Result<void> removeFile(const Path& path) = 0;

    // Randomness from the system's cryptographic source.
    virtual Result<void> randomBytes(std::span<std::byte> out) = 0;

    // Clocks.
    virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
    virtual std::chrono::system_clock::time_point wallNow() = 0;
    virtual LocalTime localTime(std::chrono::system_clock::time_point when) = 0;
};

// The real facilities of the system this program was built for.
Platform& systemPlatform();

}  // namespace kelva
