#include "player/presentmon.hpp"

#include "core/file_names.hpp"
#include "player/frame_stats.hpp"

namespace kelva::player {
namespace {

// The tool's output file, read in pieces.
class FileSource final : public ByteSource {
public:
    FileSource(platform::Platform& platform, platform::OpenFile& file) : platform_(platform), file_(file) {}
    core::Result<std::size_t> read(std::span<char> buffer) override { return platform_.readSome(file_, buffer); }

private:
    platform::Platform& platform_;
    platform::OpenFile& file_;
};

// Removes the temporary capture folder when the capture ends, however it ends.
class ScratchFolder {
public:
    ScratchFolder(platform::Platform& platform, core::Path path) : platform_(platform), path_(std::move(path)) {}
    ~ScratchFolder() { (void)platform_.removeTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const core::Path& path() const { return path_; }

private:
    platform::Platform& platform_;
    core::Path path_;
};

core::Result<core::Stats> measureFile(platform::Platform& platform, const core::Path& csv, std::uint32_t pid) {
    auto file = platform.openForReading(csv);
    if (!file) return core::fail("PresentMon produced no frames.");
    FileSource source(platform, *file);
    auto stats = measurePlayer(source, pid);
    (void)platform.close(*file);
    return stats;
}

// A capture cut short by the program's end leaves its folder behind. Each new capture
// removes those that no capture can still be using: older than the limit on a whole run.
void sweepCaptureFolders(platform::Platform& platform) {
    auto folders = platform.temporaryFolders(core::captureFolderPrefix);
    if (!folders) return;
    const auto now = platform.wallNow();
    for (const platform::TemporaryFolder& folder : *folders) {
        const std::string name = core::utf8(folder.path.filename());
        const bool ours = platform::isUniqueSuffix(std::string_view(name).substr(core::captureFolderPrefix.size()));
        if (ours && now - folder.modified > captureLimit) (void)platform.removeTree(folder.path);
    }
}

}  // namespace

core::Path presentMon(platform::Platform& platform) {
    auto found = platform.findOnPath("PresentMon.exe");
    if (!found || !found->is_absolute()) return {};
    return *found;
}

std::vector<std::string> presentMonArguments(std::uint32_t pid, const core::Path& output) {
    // clang-format off
    return {"--process_id", std::to_string(pid),
            "--session_name", "Kelvadrome",
            // A run killed at the limit, or with the program, leaves its trace session
            // running; a new run takes it over instead of failing.
            "--stop_existing_session",
            "--v1_metrics",
            "--delay", "5",
            "--timed", "60",
            "--terminate_after_timed",
            "--terminate_on_proc_exit",
            "--no_track_input",
            "--output_file", core::utf8(output)};
    // clang-format on
}

core::Result<core::Stats> capture(platform::Platform& platform, std::uint32_t pid, std::chrono::milliseconds limit) {
    const core::Path tool = presentMon(platform);
    if (tool.empty())
        return core::fail("Install PresentMon Console as PresentMon.exe on PATH, then reopen Kelvadrome.");
    sweepCaptureFolders(platform);
    auto folder = platform.createTemporaryFolder(core::captureFolderPrefix);
    if (!folder) return core::fail(folder.error());
    const ScratchFolder scratch(platform, std::move(*folder));
    const core::Path output = scratch.path() / core::captureFileName;

    const auto started = platform.monotonicNow();
    const std::vector<std::string> arguments = presentMonArguments(pid, output);
    const platform::ChildResult run = platform.runHidden(tool, arguments, limit);
    if (run.ending != platform::ChildResult::Ending::exited || run.exitCode != 0) {
        const bool outOfTime =
            run.ending == platform::ChildResult::Ending::killed || platform.monotonicNow() - started >= limit;
        if (outOfTime) return core::fail("PresentMon timed out. No sample saved.");
        return core::fail("Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.");
    }
    return measureFile(platform, output, pid);
}

}  // namespace kelva::player
