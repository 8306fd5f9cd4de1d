#pragma once

// Helpers shared by the unit tests: a scratch folder and a platform that forwards to the
// real one, so a test overrides only the facility whose failure it needs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>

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
        names.push_back(core::utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Checks a result against what a case of a table expects: the value, or the error's text.
template <class T>
void expectOutcome(const core::Result<T>& result, const std::variant<T, std::string>& expected) {
    if (const auto* message = std::get_if<std::string>(&expected)) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, *message);
    } else {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, std::get<T>(expected));
    }
}

class ForwardingPlatform : public platform::Platform {
public:
    std::optional<std::string> environment(std::string_view name) override { return real().environment(name); }
    core::Result<std::string> readFile(const core::Path& path) override { return real().readFile(path); }
    core::Result<platform::FileKind> fileKind(const core::Path& path, bool followLinks) override {
        return real().fileKind(path, followLinks);
    }
    core::Result<void> createFolders(const core::Path& path, bool ownerOnly) override {
        return real().createFolders(path, ownerOnly);
    }
    core::Result<platform::OpenFile> createTemporaryFile(const core::Path& folder, std::string_view prefix) override {
        return real().createTemporaryFile(folder, prefix);
    }
    core::Result<void> writeAll(platform::OpenFile& file, std::string_view bytes) override {
        return real().writeAll(file, bytes);
    }
    core::Result<void> flushToDisk(platform::OpenFile& file) override { return real().flushToDisk(file); }
    core::Result<void> close(platform::OpenFile& file) override { return real().close(file); }
    core::Result<void> replaceFile(const core::Path& from, const core::Path& to) override {
        return real().replaceFile(from, to);
    }
    core::Result<void> removeFile(const core::Path& path) override { return real().removeFile(path); }
    core::Result<void> randomBytes(std::span<std::byte> out) override { return real().randomBytes(out); }
    std::chrono::steady_clock::time_point monotonicNow() override { return real().monotonicNow(); }
    std::chrono::system_clock::time_point wallNow() override { return real().wallNow(); }
    platform::LocalTime localTime(std::chrono::system_clock::time_point when) override {
        return real().localTime(when);
    }
    core::Result<std::vector<platform::ProcessEntry>> processes() override { return real().processes(); }
    core::Result<std::string> protocolCommand(std::string_view scheme) override {
        return real().protocolCommand(scheme);
    }
    core::Result<std::vector<std::string>> splitCommandLine(std::string_view commandLine) override {
        return real().splitCommandLine(commandLine);
    }
    core::Result<void> openAddress(std::string_view address) override { return real().openAddress(address); }
    platform::ChildResult runHidden(const core::Path& program, std::span<const std::string> arguments,
                                    std::chrono::milliseconds limit) override {
        return real().runHidden(program, arguments, limit);
    }
    std::optional<core::Path> findOnPath(std::string_view name) override { return real().findOnPath(name); }
    core::Result<core::Path> createTemporaryFolder(std::string_view prefix) override {
        return real().createTemporaryFolder(prefix);
    }
    core::Result<std::vector<platform::TemporaryFolder>> temporaryFolders(std::string_view prefix) override {
        return real().temporaryFolders(prefix);
    }
    core::Result<void> removeTree(const core::Path& path) override { return real().removeTree(path); }
    core::Result<platform::OpenFile> openForReading(const core::Path& path) override {
        return real().openForReading(path);
    }
    core::Result<std::size_t> readSome(platform::OpenFile& file, std::span<char> buffer) override {
        return real().readSome(file, buffer);
    }

protected:
    static platform::Platform& real() { return platform::systemPlatform(); }
};

}  // namespace kelva::testing
