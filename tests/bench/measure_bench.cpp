// measurePlayer on PresentMon v1 captures: a 60-second capture at 1,000 frames
// per second over three streams (180,000 rows) and 1,000,000 rows of one stream, from
// memory in 64 KiB pieces and from a file through the platform. Reports the CSV bytes
// reduced per second and the peak heap in use while measuring, next to the bytes the
// kept intervals need (8 per frame).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/platform.hpp"
#include "player/frame_stats.hpp"
#include "tests/support/presentmon_csv.hpp"

namespace {

using namespace kelva;

std::atomic<std::size_t> inUse{0}, peak{0};

void counted(std::size_t bytes) {
    const std::size_t now = inUse.fetch_add(bytes) + bytes;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

}  // namespace

// Every allocation carries its size in front, so the heap in use can be counted. GCC sees
// the replaced functions inlined into the library's own and mistakes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t bytes) {
    auto* block = static_cast<std::size_t*>(std::malloc(bytes + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = bytes;
    counted(bytes);
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    inUse.fetch_sub(*block);
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

constexpr std::uint32_t player = 4242;

// 60 s at 1,000 frames per second on each of three swap chains, rows interleaved as
// PresentMon writes them. The first chain varies around 1 ms; the others drop a frame
// or two, so the first is chosen.
const std::string& threeStreams() {
    static const std::string text = [] {
        kelva::testing::PresentMonCapture csv;
        const double pattern[] = {0.75, 1.25, 0.9, 1.1};
        for (int i = 0; i < 60000; ++i) {
            csv.frame("RobloxPlayerBeta.exe", player, 0x0000021C5F1A2B30, pattern[i % 4]);
            csv.frame("RobloxPlayerBeta.exe", player, 0x0000021C5F1A2C40, i == 7 ? 0 : 1);
            csv.frame("RobloxPlayerBeta.exe", player, 0x0000021C5F1A2D50, i % 30000 == 9 ? 0 : 1);
        }
        return csv.text();
    }();
    return text;
}

// 1,000,000 frames of one swap chain over 60 s.
const std::string& millionRows() {
    static const std::string text = [] {
        kelva::testing::PresentMonCapture csv;
        const double pattern[] = {0.04, 0.08, 0.05, 0.07};
        for (int i = 0; i < 1000000; ++i) csv.frame("RobloxPlayerBeta.exe", player, 0x0000021C5F1A2B30, pattern[i % 4]);
        return csv.text();
    }();
    return text;
}

void report(benchmark::State& state, const std::string& csv, std::size_t frames, std::size_t peakBytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
    state.counters["csv_MB"] = static_cast<double>(csv.size()) / 1e6;
    state.counters["intervals_MB"] = static_cast<double>(frames * sizeof(double)) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peakBytes) / 1e6;
}

void fromMemory(benchmark::State& state, const std::string& csv, std::size_t frames) {
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        const std::size_t before = inUse.load();
        peak.store(before);
        kelva::player::TextSource source(csv, 64 << 10);
        auto stats = kelva::player::measurePlayer(source, player);
        if (!stats) state.SkipWithError(stats.error().message.c_str());
        benchmark::DoNotOptimize(stats);
        peakBytes = std::max(peakBytes, peak.load() - before);
    }
    report(state, csv, frames, peakBytes);
}

class FileSource final : public kelva::player::ByteSource {
public:
    FileSource(kelva::platform::Platform& platform, kelva::platform::OpenFile& file)
        : platform_(platform), file_(file) {}
    kelva::core::Result<std::size_t> read(std::span<char> buffer) override { return platform_.readSome(file_, buffer); }

private:
    kelva::platform::Platform& platform_;
    kelva::platform::OpenFile& file_;
};

void fromFile(benchmark::State& state, const std::string& csv, std::size_t frames) {
    kelva::platform::Platform& platform = kelva::platform::systemPlatform();
    auto folder = platform.createTemporaryFolder("kelvadrome-bench-");
    if (!folder) return state.SkipWithError(folder.error().message.c_str());
    const kelva::core::Path path = *folder / "frames.csv";
    if (FILE* out = std::fopen(kelva::core::utf8(path).c_str(), "wb")) {
        std::fwrite(csv.data(), 1, csv.size(), out);
        std::fclose(out);
    }
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        const std::size_t before = inUse.load();
        peak.store(before);
        auto file = platform.openForReading(path);
        if (!file) return state.SkipWithError(file.error().message.c_str());
        FileSource source(platform, *file);
        auto stats = kelva::player::measurePlayer(source, player);
        (void)platform.close(*file);
        if (!stats) state.SkipWithError(stats.error().message.c_str());
        benchmark::DoNotOptimize(stats);
        peakBytes = std::max(peakBytes, peak.load() - before);
    }
    (void)platform.removeTree(*folder);
    report(state, csv, frames, peakBytes);
}

void ThreeStreams60sAt1000fps(benchmark::State& state) { fromMemory(state, threeStreams(), 180000); }
void ThreeStreams60sAt1000fpsFromFile(benchmark::State& state) { fromFile(state, threeStreams(), 180000); }
void MillionRows(benchmark::State& state) { fromMemory(state, millionRows(), 1000000); }
void MillionRowsFromFile(benchmark::State& state) { fromFile(state, millionRows(), 1000000); }

}  // namespace

BENCHMARK(ThreeStreams60sAt1000fps)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreeStreams60sAt1000fpsFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(MillionRows)->Unit(benchmark::kMillisecond);
BENCHMARK(MillionRowsFromFile)->Unit(benchmark::kMillisecond);
