/*
 * Declares the concrete Platform that systemPlatform() hands out. It has no data members: what
 * must last between calls on an open file travels in the OpenFile that the caller holds.
 * createTemporaryFile and openForReading fill its handle, writeAll, flushToDisk and readSome use
 * it, and close ends it.
 */
#pragma once

#include "platform/platform.hpp"

namespace kelva::platform {

// The real facilities of the system the program is built for. platform/linux/ and
// platform/windows/ each define them, one group of methods in each file.
class SystemPlatform final : public Platform {
public:
    std::optional<std::string> environment(std::string_view name) override;
    core::Result<std::string> readFile(const core::Path& path) override;
    core::Result<FileKind> fileKind(const core::Path& path, bool followLinks) override;
    core::Result<void> createFolders(const core::Path& path, bool ownerOnly) override;
    // On Windows the file is opened without sharing, so it has to be closed before replaceFile can
    // move it.
    core::Result<OpenFile> createTemporaryFile(const core::Path& folder, std::string_view prefix) override;
    core::Result<void> writeAll(OpenFile& file, std::string_view bytes) override;
    core::Result<void> flushToDisk(OpenFile& file) override;
    core::Result<void> close(OpenFile& file) override;
    core::Result<void> replaceFile(const core::Path& from, const core::Path& to) override;
    core::Result<void> removeFile(const core::Path& path) override;
    core::Result<void> randomBytes(std::span<std::byte> out) override;
    std::chrono::steady_clock::time_point monotonicNow() override;
    std::chrono::system_clock::time_point wallNow() override;
    LocalTime localTime(std::chrono::system_clock::time_point when) override;
    // Player services: processes.cpp and shell.cpp.
    core::Result<std::vector<ProcessEntry>> processes() override;
    // On Windows the limit counts from the entry of the call, so the time spent creating the
    // process is part of it.
    ChildResult runHidden(const core::Path& program, std::span<const std::string> arguments,
                          std::chrono::milliseconds limit) override;
    core::Result<std::string> protocolCommand(std::string_view scheme) override;
    core::Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine) override;
    core::Result<void> openAddress(std::string_view address) override;
    std::optional<core::Path> findOnPath(std::string_view name) override;
    core::Result<core::Path> createTemporaryFolder(std::string_view prefix) override;
    core::Result<std::vector<TemporaryFolder>> temporaryFolders(std::string_view prefix) override;
    core::Result<void> removeTree(const core::Path& path) override;
    core::Result<OpenFile> openForReading(const core::Path& path) override;
    // A count below the buffer's size is not the end; callers read on until 0. An empty buffer
    // also yields 0, so it tells nothing about the end.
    core::Result<std::size_t> readSome(OpenFile& file, std::span<char> buffer) override;
};

}  // namespace kelva::platform
