#pragma once

// Every operating-system facility the core uses. The core never includes an OS header;
// it is handed a Platform, which is the real one in the programs and a fake in the unit
// tests where a real system cannot produce a case on demand.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"
#include "core/utf.hpp"

namespace kelva::platform {

// A random part for a new temporary name, and whether a text is one.
class Platform;
std::string uniqueSuffix(Platform& platform);
bool isUniqueSuffix(std::string_view text);

enum class FileKind { regular, directory, symlink, other };

// An open file; `handle` is the system's descriptor or handle.
struct OpenFile {
    core::Path path;
    std::intptr_t handle = -1;
};

// Broken-down local time with the zone's offset from UTC, for RFC 3339 dates.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0;
};

// A folder in the temporary folder and when its entries last changed.
struct TemporaryFolder {
    core::Path path;
    std::chrono::system_clock::time_point modified;
};

// One process of a snapshot: its ID and its image name (the executable's file name).
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string image;
    bool operator==(const ProcessEntry&) const = default;
};

// How a child process run with a time limit ended.
struct ChildResult {
    // `unknown`: it ended, but its exit status could not be read.
    enum class Ending { exited, killed, notStarted, unknown };
    Ending ending = Ending::notStarted;
    std::uint32_t exitCode = 0;  // when it exited
    std::string error;           // why it could not be started, or why its status is unknown
};

class Platform {
public:
    virtual ~Platform() = default;

    // Environment. On Linux LOCALAPPDATA falls back to XDG_DATA_HOME, then ~/.local/share.
    virtual std::optional<std::string> environment(std::string_view name) = 0;

    // Files. Errors name the operation and the path, and set `notFound` for a missing one.
    virtual core::Result<std::string> readFile(const core::Path& path) = 0;
    virtual core::Result<FileKind> fileKind(const core::Path& path, bool followLinks) = 0;
    virtual core::Result<void> createFolders(const core::Path& path, bool ownerOnly) = 0;
    virtual core::Result<OpenFile> createTemporaryFile(const core::Path& folder, std::string_view prefix) = 0;
    virtual core::Result<void> writeAll(OpenFile& file, std::string_view bytes) = 0;
    virtual core::Result<void> flushToDisk(OpenFile& file) = 0;
    virtual core::Result<void> close(OpenFile& file) = 0;
    // Replaces `to` if it exists and makes the new name durable.
    virtual core::Result<void> replaceFile(const core::Path& from, const core::Path& to) = 0;
    virtual core::Result<void> removeFile(const core::Path& path) = 0;

    // Randomness from the system's cryptographic source.
    virtual core::Result<void> randomBytes(std::span<std::byte> out) = 0;

    // Clocks.
    virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
    virtual std::chrono::system_clock::time_point wallNow() = 0;
    virtual LocalTime localTime(std::chrono::system_clock::time_point when) = 0;

    // Player services.
    // Every process of the system, in the snapshot's order; fails when no snapshot can be taken.
    virtual core::Result<std::vector<ProcessEntry>> processes() = 0;
    // The command line registered to open `scheme:` addresses, as stored.
    virtual core::Result<std::string> protocolCommand(std::string_view scheme) = 0;
    // Splits a command line into its arguments by the system's own rules.
    virtual core::Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine) = 0;
    // Hands an address to the shell's handler for it; returns once the shell accepted it.
    virtual core::Result<void> openAddress(std::string_view address) = 0;
    // Runs `program` hidden, its standard streams on nothing, and kills it with everything it
    // started once `limit` has passed.
    virtual ChildResult runHidden(const core::Path& program, std::span<const std::string> arguments,
                                  std::chrono::milliseconds limit) = 0;
    // The absolute path of the executable `name` in a folder named by PATH; relative
    // entries and the current folder are never searched.
    virtual std::optional<core::Path> findOnPath(std::string_view name) = 0;
    // A new, empty folder in the temporary folder, its name `prefix` and a random suffix.
    virtual core::Result<core::Path> createTemporaryFolder(std::string_view prefix) = 0;
    // This user's folders in the temporary folder whose names begin with `prefix`; links
    // are not followed and are left out.
    virtual core::Result<std::vector<TemporaryFolder>> temporaryFolders(std::string_view prefix) = 0;
    // Removes a folder with everything in it.
    virtual core::Result<void> removeTree(const core::Path& path) = 0;
    // A file opened for reading in pieces; `close` ends it.
    virtual core::Result<OpenFile> openForReading(const core::Path& path) = 0;
    // Reads up to `buffer.size()` bytes; 0 at the end of the file.
    virtual core::Result<std::size_t> readSome(OpenFile& file, std::span<char> buffer) = 0;
};

// The real facilities of the system this program was built for.
Platform& systemPlatform();

// A reading of both of `platform`'s clocks.
core::TimePoint now(Platform& platform);

}  // namespace kelva::platform
