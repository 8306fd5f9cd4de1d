#pragma once

// Helpers shared by the unit tests: a scratch folder and a platform that forwards to the
// real one, so a test overrides only the facility whose failure it needs.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/platform.hpp"

namespace kelva::testing {

// The stored file of a new installation: the default state, indented.
inline const std::string defaultStateBytes =
    "{\n"
    "  \"SettingsBuild\": \"\",\n"
    "  \"Active\": \"Personal\",\n"
    "  \"Profiles\": [\n"
    "    {\n"
    "      \"Name\": \"Personal\",\n"
    "      \"Preset\": \"Default\",\n"
    "      \"Custom\": {}\n"
    "    }\n"
    "  ],\n"
    "  \"Games\": [],\n"
    "  \"History\": [],\n"
    "  \"Pending\": null\n"
    "}";

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ =
            std::filesystem::temp_directory_path() / ("kelva-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Names in a folder, for checking that nothing stray was left behind.
inline std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class ForwardingPlatform : public Platform {
public:
    std::optional<std::string> environment(std::string_view name) override { return real().environment(name); }
    Result<std::string> readFile(const Path& path) override { return real().readFile(path); }
    Result<FileKind> fileKind(const Path& path, bool followLinks) override {
        return real().fileKind(path, followLinks);
    }
    Result<void> createFolders(const Path& path, bool ownerOnly) override {
        return real().createFolders(path, ownerOnly);
    }
    Result<OpenFile> createTemporaryFile(const Path& folder, std::string_view prefix) override {
        return real().createTemporaryFile(folder, prefix);
    }
    Result<void> writeAll(OpenFile& file, std::string_view bytes) override { return real().writeAll(file, bytes); }
    Result<void> flushToDisk(OpenFile& file) override { return real().flushToDisk(file); }
    Result<void> close(OpenFile& file) override { return real().close(file); }
    Result<void> replaceFile(const Path& from, const Path& to) override { return real().replaceFile(from, to); }
    Result<void> removeFile(const Path& path) override { return real().removeFile(path); }
    Result<void> randomBytes(std::span<std::byte> out) override { return real().randomBytes(out); }
    std::chrono::steady_clock::time_point monotonicNow() override { return real().monotonicNow(); }
    std::chrono::system_clock::time_point wallNow() override { return real().wallNow(); }
    LocalTime localTime(std::chrono::system_clock::time_point when) override { return real().localTime(when); }
    Result<std::vector<ProcessEntry>> processes() override { return real().processes(); }
    Result<std::string> protocolCommand(std::string_view scheme) override { return real().protocolCommand(scheme); }
    Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine) override {
        return real().splitCommandLine(commandLine);
    }
    Result<void> openAddress(std::string_view address) override { return real().openAddress(address); }
    ChildResult runHidden(const Path& program, std::span<const std::string> arguments,
                          std::chrono::milliseconds limit) override {
        return real().runHidden(program, arguments, limit);
    }
    std::optional<Path> findOnPath(std::string_view name) override { return real().findOnPath(name); }
    Result<Path> createTemporaryFolder(std::string_view prefix) override {
        return real().createTemporaryFolder(prefix);
    }
    Result<void> removeTree(const Path& path) override { return real().removeTree(path); }
    Result<OpenFile> openForReading(const Path& path) override { return real().openForReading(path); }
    Result<std::size_t> readSome(OpenFile& file, std::span<char> buffer) override {
        return real().readSome(file, buffer);
    }

protected:
    static Platform& real() { return systemPlatform(); }
};

}  // namespace kelva::testing
