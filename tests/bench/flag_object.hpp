#pragma once

// The flag object the bridge bench sends and the inspect bench reads: the same text on
// every call.

#include <string>
#include <string_view>

namespace kelva::bench {

// About 1 MiB: 25,000 entries of every kind a flag object holds, with the odd escape,
// array, object and repeated name.
inline std::string flagObject() {
    static constexpr std::string_view prefixes[] = {"FFlag", "DFInt", "FInt", "DFFlag", "FString", "FLog"};
    static constexpr std::string_view words[] = {"Render",   "Network", "Debug", "Task",
                                                 "Graphics", "Physics", "Audio", "Ui"};
    std::string text = "{\n";
    for (int i = 0; i < 25'000; ++i) {
        const int name = i % 997 == 500 ? i - 400 : i;
        if (i > 0) text += ",\n";
        text += "  \"";
        text += prefixes[name % 6];
        text += words[(name / 7) % 8];
        text += "Setting" + std::to_string(name) + "\": ";
        switch (i % 10) {
            case 0:
                text += std::to_string(i);
                break;
            case 1:
                text += i % 3 == 0 ? "\"True\"" : "\"False\"";
                break;
            case 2:
                text += std::to_string(i) + ".50";
                break;
            case 3:
                text += "true";
                break;
            case 4:
                text += "\"a \\\"quoted\\\" caf\\u00e9 value\"";
                break;
            case 5:
                text += "-0";
                break;
            case 6:
                text += std::to_string(i) + "e-3";
                break;
            case 7:
                text += i % 50 == 7 ? "[1, \"x\", null]" : "false";
                break;
            case 8:
                text += "\"" + std::string(static_cast<std::size_t>(i % 23), 'v') + "\"";
                break;
            default:
                text += i % 100 == 9 ? "{\"b\": 2, \"a\": null}" : "null";
                break;
        }
    }
    text += "\n}\n";
    return text;
}

}  // namespace kelva::bench
