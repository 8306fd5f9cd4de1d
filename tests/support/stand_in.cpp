// A stand-in for the Player and for PresentMon in the end-to-end tests, built for both
// systems. Every argument is appended to the file named by KELVA_STAND_IN_LOG. Started
// with PresentMon's fifteen arguments it checks each of them and writes 60 seconds of
// frames of the recorded process in PresentMon's own 1.x form; started any other way it
// plays the Player and stays alive until it is stopped.
//
// Like PresentMon's trace session, the file named by KELVA_STAND_IN_SESSION exists while
// a recording runs and stays behind when one is killed. While it exists a new recording
// refuses to start, unless it is told to stop the existing session.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/presentmon_csv.hpp"

namespace {

void logArguments(const std::vector<std::string>& arguments) {
    const char* log = std::getenv("KELVA_STAND_IN_LOG");
    if (!log) return;
    if (std::FILE* out = std::fopen(log, "ab")) {
        for (const std::string& argument : arguments) std::fprintf(out, "%s\n", argument.c_str());
        std::fclose(out);
    }
}

bool isPresentMonCall(const std::vector<std::string>& a) {
    return a.size() == 15 && a[0] == "--process_id" && !a[1].empty() &&
           a[1].find_first_not_of("0123456789") == std::string::npos && a[2] == "--session_name" &&
           a[3] == "Kelvadrome" && a[4] == "--stop_existing_session" && a[5] == "--v1_metrics" && a[6] == "--delay" &&
           a[7] == "5" && a[8] == "--timed" && a[9] == "60" && a[10] == "--terminate_after_timed" &&
           a[11] == "--terminate_on_proc_exit" && a[12] == "--no_track_input" && a[13] == "--output_file" &&
           a[14].ends_with("frames.csv");
}

// The marker of a running trace session, or an empty path when the test keeps none.
std::filesystem::path sessionMarker() {
    const char* marker = std::getenv("KELVA_STAND_IN_SESSION");
    return marker ? std::filesystem::path(marker) : std::filesystem::path();
}

void touch(const std::filesystem::path& file) {
    if (std::FILE* out = std::fopen(file.string().c_str(), "wb")) std::fclose(out);
}

// Writes the capture in the form a player's PresentMon writes it.
int writeFrames(const std::string& pid, const std::string& path) {
    kelva::testing::PresentMonCapture csv;
    // 5,990 frames of 10 ms and 10 of 100 ms: 60.9 s, 1% low of 40 frames per second.
    for (int i = 0; i < 6000; ++i) {
        csv.frame("RobloxPlayerBeta.exe", static_cast<std::uint32_t>(std::stoul(pid)), 0x000001F2A8C40000,
                  i % 600 ? 10 : 100);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 2;
    std::fwrite(csv.text().data(), 1, csv.text().size(), out);
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    logArguments(arguments);
    if (!arguments.empty() && arguments[0] == "--process_id") {
        const std::filesystem::path session = sessionMarker();
        const bool takeOver = std::ranges::find(arguments, "--stop_existing_session") != arguments.end();
        std::error_code ignored;
        if (!session.empty() && std::filesystem::exists(session, ignored) && !takeOver) return 4;
        if (!isPresentMonCall(arguments)) return 3;
        if (!session.empty()) touch(session);
        const int written = writeFrames(arguments[1], arguments[14]);
        if (!session.empty()) std::filesystem::remove(session, ignored);
        return written;
    }
    std::this_thread::sleep_for(std::chrono::minutes(5));
    return 0;
}
