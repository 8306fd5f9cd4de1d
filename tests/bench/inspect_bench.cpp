// How fast the flag inspector classifies the largest object it accepts, against the empty
// catalog and against a catalog of 1,000 options, and how fast the presets resolve.

#include <benchmark/benchmark.h>

#include <string>

#include "graphics/catalog.hpp"
#include "graphics/presets.hpp"
#include "platform/platform.hpp"
#include "tests/bench/flag_object.hpp"

namespace {

using namespace kelva;

// The programs that run the inspector keep the memory they free for their next request:
// their system platform sets that up when it is first asked for. The core is timed the same
// way, rather than with each of its buffers of a megabyte or so faulted in afresh.
[[maybe_unused]] const platform::Platform& programs = platform::systemPlatform();

std::string flagName(int i) { return "FFlagSomeRatherLongFlagName" + std::to_string(i); }

std::string plainValue(int i) {
    switch (i % 4) {
        case 0:
            return "\"a plain string value\"";
        case 1:
            return std::to_string(i) + ".50";
        case 2:
            return "true";
        default:
            return "\"esc\\u00e9aped\"";
    }
}

// Just under 1 MiB: about 20,000 entries of numbers, strings, booleans, the odd array and
// a few repeated names.
std::string largeFlagObject() {
    std::string text = "{";
    for (int i = 0; i < 20'000; ++i) {
        if (i > 0) text += ",\n";
        const int name = i % 997 == 5 ? i - 1 : i;
        text += "  \"" + flagName(name) + "\": " + (i % 100 == 3 ? "[1, \"x\\n\", null]" : plainValue(i));
    }
    text += "\n}";
    return text;
}

// 1,000 options: every 20th entry of the object is listed with its value, some in groups,
// some without evidence or permission, and a few options name flags the object lacks.
kelva::core::Catalog largeCatalog() {
    kelva::core::Catalog catalog;
    catalog.Options.emplace();
    for (int i = 0; i < 1000; ++i) {
        const int entry = i < 950 ? i * 20 : 100'000 + i;
        std::string value = plainValue(entry);
        if (value.front() == '"') value = value.substr(1, value.size() - 2);
        catalog.Options->push_back(kelva::core::Option{flagName(entry), "Option " + std::to_string(i),
                                                       i % 50 == 0 ? "group" + std::to_string(i % 7) : "",
                                                       i % 9 == 0 ? "" : "reviewed", i % 11 == 0 ? "" : "measured",
                                                       std::vector<std::string>{"0", value, "false"}, i % 97 == 0});
    }
    // Ten verified options for each preset.
    catalog.Performance = kelva::core::FlagMap{};
    catalog.Balanced = kelva::core::FlagMap{};
    for (const kelva::core::Option& option : *catalog.Options) {
        if (option.Permission.empty() || option.Evidence.empty() || option.Deprecated || !option.Group.empty())
            continue;
        if (catalog.Performance->size() < 10) {
            (*catalog.Performance)[option.Key] = "0";
        } else if (catalog.Balanced->size() < 10) {
            (*catalog.Balanced)[option.Key] = "false";
        }
    }
    return catalog;
}

void inspectLargeObject(benchmark::State& bench, const kelva::core::Catalog& catalog,
                        const std::string& text = largeFlagObject()) {
    std::size_t findings = 0;
    for (auto _ : bench) {
        auto inspection = kelva::graphics::inspect(catalog, text);
        if (!inspection) bench.SkipWithError(inspection.error().message.c_str());
        findings = inspection->Findings->size();
        benchmark::DoNotOptimize(inspection);
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
    bench.counters["bytes"] = static_cast<double>(text.size());
    bench.counters["findings"] = static_cast<double>(findings);
}

void BM_InspectEmptyCatalog(benchmark::State& bench) { inspectLargeObject(bench, kelva::core::Catalog{}); }

void BM_Inspect1000Options(benchmark::State& bench) { inspectLargeObject(bench, largeCatalog()); }

// The bridge bench's object: names of many prefixes, every kind of value.
void BM_InspectMixedNames(benchmark::State& bench) {
    inspectLargeObject(bench, kelva::core::Catalog{}, kelva::bench::flagObject());
}

// The four presets as the status snapshot and a launch ask for them, one round per iteration.
void BM_ResolveFourPresets(benchmark::State& bench) {
    const kelva::core::Catalog catalog = largeCatalog();
    const kelva::core::Flags custom = catalog.Performance;
    for (auto _ : bench) {
        for (const char* preset : {"Default", "Performance", "Balanced", "Custom"}) {
            auto flags = kelva::graphics::settings(catalog, preset, custom);
            if (!flags) bench.SkipWithError(flags.error().message.c_str());
            benchmark::DoNotOptimize(flags);
        }
    }
}

}  // namespace

BENCHMARK(BM_InspectEmptyCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inspect1000Options)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectMixedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveFourPresets)->Unit(benchmark::kMicrosecond);
