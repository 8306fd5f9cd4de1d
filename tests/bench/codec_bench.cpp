// How fast the codec writes and reads a large State, and how fast the tokenizer walks a
// flag object of the largest size the inspector accepts.

#include <benchmark/benchmark.h>

#include <string>

#include "core/json.hpp"
#include "core/json_reader.hpp"

namespace {

using namespace kelva;

namespace json = kelva::core::json;

// Times writing and reading one generated State in both layouts, and a token walk over a
// separately generated flag object. Each benchmark builds its input before the timed loop, so
// building it does not count. encodeState and decodeState hold the shared loops, and the small
// wrappers only fix the layout. All inputs derive from loop indexes, so every run handles the same
// text, and each benchmark reports throughput over the JSON bytes plus the size of that text.
kelva::core::Run run(int i, const char* preset) {
    return kelva::core::Run{std::to_string(1'000'000 + i),
                            "Lobby walk " + std::to_string(i),
                            "version-0123456789abcdef",
                            preset,
                            "2025-03-04T05:06:07+01:00",
                            {143.5 + i, 60.25, 59.98},
                            40.0 + i % 7};
}

// 1,000 profiles, 1,000 favorites and 1,000 comparisons.
kelva::core::State largeState() {
    kelva::core::State state;
    state.SettingsBuild = "version-0123456789abcdef";
    // Matches the name the loop below gives the profile at i = 0.
    state.Active = "Profile 0";
    // The three lists are optional, so each must hold a value before the loop can push into it.
    state.Profiles.emplace();
    state.Games.emplace();
    state.History.emplace();
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "Profile " + std::to_string(i);
        state.Profiles->push_back(
            {name, "Custom",
             kelva::core::FlagMap{{"FFlagExample" + std::to_string(i), "True"}, {"FIntLimit", std::to_string(i)}}});
        state.Games->push_back({"Game <" + std::to_string(i) + "> & more", std::to_string(1'000'000 + i), name});
        // Both runs of a pair share i, so they differ only in their preset; the flag is true for
        // even i.
        state.History->push_back({run(i, "Default"), run(i, "Balanced"), i % 2 == 0});
    }
    return state;
}

// About 1 MiB: 20,000 entries of numbers, strings, booleans and the odd escape or array.
std::string largeFlagObject() {
    std::string text = "{";
    for (int i = 0; i < 20'000; ++i) {
        // The separator goes before every entry but the first, because JSON allows no comma after
        // the last one.
        if (i > 0) text += ",\n";
        text += "  \"FFlagSomeRatherLongFlagName" + std::to_string(i) + "\": ";
        switch (i % 4) {
            case 0:
                text += "\"a plain string value\"";
                break;
            case 1:
                text += std::to_string(i) + ".50";
                break;
            case 2:
                text += "true";
                break;
            default:
                // 100 is a multiple of 4, so every i with i % 100 == 3 lands in this branch: 3 and
                // 103 give arrays, 7 and 11 give strings. That makes 200 arrays and 4,800 strings,
                // whose escape stays undecoded in the text for the reader to handle.
                text += i % 100 == 3 ? "[1, \"x\\n\", null]" : "\"esc\\u00e9aped\"";
                break;
        }
    }
    text += "\n}";
    return text;
}

void encodeState(benchmark::State& bench, core::json::Layout layout) {
    const kelva::core::State state = largeState();
    std::size_t bytes = 0;
    for (auto _ : bench) {
        auto text = core::json::encode(state, layout);
        // Kept outside the loop because the totals below need it after text is gone; the state
        // never changes, so the last length holds for every pass.
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes));
    bench.counters["bytes"] = static_cast<double>(bytes);
}

void decodeState(benchmark::State& bench, core::json::Layout layout) {
    // Encoded once up front, so the loop times decoding alone.
    const std::string text = core::json::encode(largeState(), layout).value();
    for (auto _ : bench) {
        auto state = core::json::decodeState(text);
        benchmark::DoNotOptimize(state);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
    bench.counters["bytes"] = static_cast<double>(text.size());
}

void BM_EncodeCompact(benchmark::State& bench) { encodeState(bench, core::json::Layout::compact); }
void BM_EncodeIndented(benchmark::State& bench) { encodeState(bench, core::json::Layout::indented); }
void BM_DecodeCompact(benchmark::State& bench) { decodeState(bench, core::json::Layout::compact); }
void BM_DecodeIndented(benchmark::State& bench) { decodeState(bench, core::json::Layout::indented); }

// The walk the flag inspector makes: each name, then its whole value as a tree.
void BM_WalkFlagObject(benchmark::State& bench) {
    const std::string text = largeFlagObject();
    for (auto _ : bench) {
        // The walk consumes the reader, so every iteration needs a new one at the start of the
        // text.
        core::json::Reader reader(text);
        std::size_t entries = 0;
        if (!reader.next()) bench.SkipWithError("not an object");
        while (reader.more()) {
            // next() takes the name and readValue() everything belonging to its value, so an array
            // counts as one entry and the loop is back at a name.
            auto name = reader.next();
            auto value = reader.readValue();
            if (!name || !value) bench.SkipWithError("malformed");
            benchmark::DoNotOptimize(value);
            ++entries;
        }
        // Once more() reports no further entry, the closing brace is still to be read, and nothing
        // may follow it.
        if (!reader.next() || !reader.atEnd()) bench.SkipWithError("malformed end");
        benchmark::DoNotOptimize(entries);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
    bench.counters["bytes"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_EncodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFlagObject)->Unit(benchmark::kMillisecond);
