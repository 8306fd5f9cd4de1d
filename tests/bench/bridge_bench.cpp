// The flag inspector end to end: one `inspect` request line into the bridge harness and
// its answer line back, for a generated object of about 1 MiB and 25,000 entries. Beside
// it, for scale, Python reads the same text with json.loads and walks it in sorted order.
// Both run as child processes fed through pipes, so each figure is wall-clock time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "tests/bench/flag_object.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A child process whose standard input and output are pipes of this process.
class Child {
public:
    Child(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        // Pipes as large as the system allows, so a request or an answer crosses in a few
        // pieces rather than in sixty-four-kilobyte steps that each wait for the scheduler.
        for (const int pipe : {in[1], out[1]}) ::fcntl(pipe, F_SETPIPE_SZ, 1 << 20);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv, envp;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
        for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~Child() {
        ::close(input_);
        ::close(output_);
        if (pid_ != 0) ::waitpid(pid_, nullptr, 0);
    }

    bool started() const { return pid_ != 0; }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(input_, bytes.data(), bytes.size());
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // The next line the child writes, without its line break, valid until the next call;
    // empty when the child ended. Only newly read bytes are searched for the break, in
    // blocks as large as the pipe. The buffer keeps its room from one answer to the next,
    // so that the bench's own reading, not the harness, does not pay for fresh memory.
    std::string_view readLine() {
        buffered_.erase(0, std::exchange(taken_, 0));
        for (std::size_t searched = 0;;) {
            if (const auto end = buffered_.find('\n', searched); end != std::string::npos) {
                taken_ = end + 1;
                return std::string_view(buffered_).substr(0, end);
            }
            searched = buffered_.size();
            constexpr std::size_t block = 1 << 20;
            ssize_t got = 0;
            buffered_.resize_and_overwrite(searched + block, [&](char* data, std::size_t) {
                got = ::read(output_, data + searched, block);
                return searched + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
            });
            if (got <= 0) return {};
        }
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::size_t taken_ = 0;  // bytes of buffered_ that the last line took
};

// A data folder and desktop settings of the run's own, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "kelva-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
    }
    ~Scratch() { fs::remove_all(root_); }

    fs::path path(std::string_view name) const { return root_ / name; }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (const char* name :
             {"LOCALAPPDATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
            fs::create_directories(path(name));
            variables.push_back(std::string(name) + "=" + path(name).string());
        }
        return variables;
    }

private:
    fs::path root_;
};

const std::string& object() {
    static const std::string text = kelva::bench::flagObject();
    return text;
}

std::string harnessPath() {
    const char* chosen = std::getenv("KELVA_BRIDGE");
    return chosen && *chosen ? chosen : KELVA_BRIDGE_PATH;
}

void reportObject(benchmark::State& bench) {
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * object().size()));
    bench.counters["bytes"] = static_cast<double>(object().size());
}

// The request line for the object, with the token that the harness printed first: the
// line starts {"token":"<64 hexadecimal digits>",...
std::string requestLine(Child& harness) {
    const std::string_view hello = harness.readLine();
    if (!hello.starts_with("{\"token\":\"") || hello.size() < 75) return {};
    return "[\"" + std::string(hello.substr(10, 64)) +
           "\",{\"Action\":\"inspect\",\"Text\":" + kelva::core::json::quote(object()) + "}]\n";
}

// One request line in, its answer line back; the answer's length, or 0 when it is no reply.
std::size_t roundTrip(Child& harness, const std::string& line) {
    if (!harness.write(line)) return 0;
    const std::string_view answer = harness.readLine();
    return answer.starts_with("{\"ok\":") ? answer.size() : 0;
}

constexpr const char* pythonWalk = R"(import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
for _ in sys.stdin:
    flags = json.loads(text)
    walked = 0
    for name, value in sorted(flags.items()):
        walked += len(name)
    print(walked, flush=True)
)";

bool walk(Child& python) { return python.write("\n") && !python.readLine().empty(); }

void BM_BridgeInspect(benchmark::State& bench) {
    Scratch scratch;
    Child harness({harnessPath()}, scratch.environment());
    const std::string line = requestLine(harness);
    if (!harness.started() || line.empty()) {
        bench.SkipWithError("the harness did not start");
        return;
    }
    std::size_t answer = 0;
    for (auto _ : bench) {
        answer = roundTrip(harness, line);
        if (answer == 0) {
            bench.SkipWithError("the harness refused the request");
            break;
        }
    }
    reportObject(bench);
    bench.counters["answer"] = static_cast<double>(answer);
}

void BM_PythonWalk(benchmark::State& bench) {
    Scratch scratch;
    const fs::path file = scratch.path("flags.json");
    std::ofstream(file, std::ios::binary) << object();
    Child python({"python3", "-c", pythonWalk, file.string()}, {});
    for (auto _ : bench) {
        if (!walk(python)) {
            bench.SkipWithError("python3 did not answer");
            break;
        }
    }
    reportObject(bench);
}

// Both in turns, so that a change in the machine's load meets both alike: the milliseconds
// of each and how many times faster the round trip is.
void BM_SideBySide(benchmark::State& bench) {
    Scratch scratch;
    Child harness({harnessPath()}, scratch.environment());
    const std::string line = requestLine(harness);
    const fs::path file = scratch.path("flags.json");
    std::ofstream(file, std::ios::binary) << object();
    Child python({"python3", "-c", pythonWalk, file.string()}, {});
    if (!harness.started() || line.empty() || !walk(python)) {
        bench.SkipWithError("the harness or python3 did not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration bridge{}, walked{};
    for (auto _ : bench) {
        const auto start = Clock::now();
        const bool answered = roundTrip(harness, line) != 0;
        const auto middle = Clock::now();
        const bool pythonAnswered = walk(python);
        bridge += middle - start;
        walked += Clock::now() - middle;
        if (!answered || !pythonAnswered) {
            bench.SkipWithError("the harness or python3 did not answer");
            break;
        }
    }
    const auto milliseconds = [&bench](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(bench.iterations());
    };
    bench.counters["bridge_ms"] = milliseconds(bridge);
    bench.counters["python_ms"] = milliseconds(walked);
    bench.counters["ratio"] = milliseconds(walked) / milliseconds(bridge);
}

}  // namespace

BENCHMARK(BM_BridgeInspect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();
