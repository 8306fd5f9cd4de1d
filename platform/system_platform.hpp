#pragma once

#include "platform/platform.hpp"

namespace kelva {

// The real facilities of the system the program is built for. platform/linux/ and
// platform/windows/ each define them, one group of methods in each file.
class SystemPlatform final : public Platform {
public:
    std::optional<std::string> environment(std::string_view name) override;
    Result<std::string> readFile(const Path& path) override;
    Result<FileKind> fileKind(const Path& path, bool followLinks) override;
    Result<void> createFolders(const Path& path, bool ownerOnly) override;
    Result<OpenFile> createTemporaryFile(const Path& folder, std::string_view prefix) override;
    Result<void> writeAll(OpenFile& file, std::string_view bytes) override;
    Result<void> flushToDisk(OpenFile& file) override;
    Result<void> close(OpenFile& file) override;
    Result<void> replaceFile(const Path& from, const Path& to) override;
    Result<void> removeFile(const Path& path) override;
    Result<void> randomBytes(std::span<std::byte> out) override;
    std::chrono::steady_clock::time_point monotonicNow() override;
    std::chrono::system_clock::time_point wallNow() override;
    LocalTime localTime(std::chrono::system_clock::time_point when) override;
    // Player services: processes.cpp and shell.cpp.
    Result<std::vector<ProcessEntry>> processes() override;
    ChildResult runHidden(const Path& program, std::span<const std::string> arguments,
                          std::chrono::milliseconds limit) override;
    Result<std::string> protocolCommand(std::string_view scheme) override;
    Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine) override;
    Result<void> openAddress(std::string_view address) override;
    std::optional<Path> findOnPath(std::string_view name) override;
    Result<Path> createTemporaryFolder(std::string_view prefix) override;
    Result<void> removeTree(const Path& path) override;
    Result<OpenFile> openForReading(const Path& path) override;
    Result<std::size_t> readSome(OpenFile& file, std::span<char> buffer) override;
};

}  // namespace kelva
