#include "player/presentmon.hpp"

#include "benchmark/frame_stats.hpp"

namespace kelva {
namespace {

// The tool's output file, read in pieces.
class FileSource final : public ByteSource {
public:
    FileSource(Platform& platform, OpenFile& file) : platform_(platform), file_(file) {}
    Result<std::size_t> read(std::span<char> buffer) override { return platform_.readSome(file_, buffer); }

private:
    Platform& platform_;
    OpenFile& file_;
};

// Removes the temporary capture folder when the capture ends, however it ends.
class ScratchFolder {
public:
    ScratchFolder(Platform& platform, Path path) : platform_(platform), path_(std::move(path)) {}
    ~ScratchFolder() { (void)platform_.removeTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const Path& path() const { return path_; }

private:
    Platform& platform_;
    Path path_;
};

Result<Stats> measureFile(Platform& platform, const Path& csv, std::uint32_t pid) {
    auto file = platform.openForReading(csv);
    if (!file) return fail("PresentMon produced no frames.");
    FileSource source(platform, *file);
    auto stats = measurePlayer(source, pid);
    (void)platform.close(*file);
    return stats;
}

}  // namespace

Path presentMon(Platform& platform) {
    auto found = platform.findOnPath("PresentMon.exe");
    if (!found || !found->is_absolute()) return {};
    return *found;
}

std::vector<std::string> presentMonArguments(std::uint32_t pid, const Path& output) {
    // clang-format off
    return {"--process_id", std::to_string(pid),
            "--session_name", "Kelvadrome",
            "--v1_metrics",
            "--delay", "5",
            "--timed", "60",
            "--terminate_after_timed",
            "--terminate_on_proc_exit",
            "--no_track_input",
            "--output_file", utf8(output)};
    // clang-format on
}

Result<Stats> capture(Platform& platform, std::uint32_t pid, std::chrono::milliseconds limit) {
    const Path tool = presentMon(platform);
    if (tool.empty()) return fail("Install PresentMon Console as PresentMon.exe on PATH, then reopen Kelvadrome.");
    auto folder = platform.createTemporaryFolder("kelvadrome-");
    if (!folder) return fail(folder.error());
    const ScratchFolder scratch(platform, std::move(*folder));
    const Path output = scratch.path() / "frames.csv";

    const auto started = platform.monotonicNow();
    const std::vector<std::string> arguments = presentMonArguments(pid, output);
    const ChildResult run = platform.runHidden(tool, arguments, limit);
    if (run.ending != ChildResult::Ending::exited || run.exitCode != 0) {
        const bool outOfTime = run.ending == ChildResult::Ending::killed || platform.monotonicNow() - started >= limit;
        if (outOfTime) return fail("PresentMon timed out. No sample saved.");
        return fail("Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.");
    }
    return measureFile(platform, output, pid);
}

}  // namespace kelva
