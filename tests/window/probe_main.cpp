// kelvadrome-window-probe: the program's own start-up (app/program.cpp) and window host,
// for the window tests. Without arguments it shows a test page (tests/window/probe.js in
// the product's template and style sheet) that calls `native` and two test functions in
// the real window and reports the outcomes, printed here as one line "report <json>".
// With the argument "real-page" it shows the product's page unchanged and prints, at the
// page's first bridge call, "first-call <unix time in microseconds>". With the argument
// "editor" it shows the inspector's editor (tests/window/editor_probe.js after the
// editor's bundle), which reports its text through `report`.
//
// The test page's functions: report (prints its text), echo (resolves with its arguments
// as they arrived), refuse (rejects with its text) and busy (starts background work that
// never ends).

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "app/startup.hpp"
#include "core/json.hpp"

namespace {

using namespace kelva;

// tests/window/probe.js, embedded when the build is configured.
constexpr std::string_view probeScript =
#include "probe_js.inc"
    ;

// tests/window/editor_probe.js, likewise.
constexpr std::string_view editorProbeScript =
#include "editor_probe_js.inc"
    ;

void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

kelva::core::Result<void> bindProbeFunctions(kelva::host::WindowHost& window) {
    using kelva::core::Result;
    if (auto bound = window.bind("report",
                                 [](std::string_view arguments) -> core::Result<std::string> {
                                     auto elements = kelva::core::json::arrayElements(arguments);
                                     if (!elements || elements->size() != 1)
                                         return kelva::core::fail("report takes one text.");
                                     auto text = kelva::core::json::decodeString((*elements)[0]);
                                     if (!text) return kelva::core::fail(text.error());
                                     printLine("report " + *text);
                                     return std::string("null");
                                 });
        !bound)
        return bound;
    // Resolves with the arguments exactly as they arrived.
    if (auto bound = window.bind(
            "echo", [](std::string_view arguments) -> core::Result<std::string> { return std::string(arguments); });
        !bound)
        return bound;
    // Starts a thread that never ends and that a normal exit would wait for (it is joined
    // when the static list is destroyed), as a capture task may still run at closing.
    if (auto bound = window.bind("busy",
                                 [](std::string_view) -> core::Result<std::string> {
                                     static std::vector<std::jthread> background;
                                     background.emplace_back([] {
                                         for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                                     });
                                     return std::string("null");
                                 });
        !bound)
        return bound;
    // Rejects with the text it was given.
    return window.bind("refuse", [](std::string_view arguments) -> core::Result<std::string> {
        auto elements = kelva::core::json::arrayElements(arguments);
        if (!elements || elements->size() != 1) return kelva::core::fail("refuse takes one text.");
        auto text = kelva::core::json::decodeString((*elements)[0]);
        if (!text) return kelva::core::fail(text.error());
        return kelva::core::fail(*text);
    });
}

}  // namespace

int main(int argc, char** argv) {
    kelva::app::Program program;
    if (argc > 1 && std::string_view(argv[1]) == "real-page") {
        program.wrapNative = [](kelva::host::NativeFunction native) -> kelva::host::NativeFunction {
            return [native = std::move(native), first = true](std::string_view arguments) mutable {
                if (first) {
                    first = false;
                    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch());
                    printLine("first-call " + std::to_string(now.count()));
                }
                return native(arguments);
            };
        };
    } else if (argc > 1 && std::string_view(argv[1]) == "editor") {
        program.document = [](std::string_view token) {
            return kelva::app::assembleDocumentWithScript(token, kelva::app::withEditor(editorProbeScript));
        };
        program.bindMore = bindProbeFunctions;
    } else {
        program.document = [](std::string_view token) {
            // The product's template and style sheet, so the probe runs under the page's own
            // Content-Security-Policy.
            return kelva::app::assembleDocumentWithScript(token, probeScript);
        };
        program.bindMore = bindProbeFunctions;
    }
    return kelva::app::runProgram(program);
}
