#pragma once

// Writes a capture exactly as PresentMon's console application writes it when it is asked
// for its 1.x metric set (--v1_metrics) without input tracking (--no_track_input): the
// 1.x header, whose interval columns begin with a lower-case "ms", times with 14 decimals,
// swap chain addresses as "0x" and 16 upper-case hex digits, and CR LF line ends, since
// the tool opens its file in text mode on Windows. Header-only, so the stand-in program
// can use it without the core.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace kelva::testing {

inline constexpr std::string_view presentMonV1Header =
    "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,"
    "msInPresentAPI,msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,"
    "msBetweenDisplayChange,msUntilRenderStart,msGPUActive";

class PresentMonCapture {
public:
    PresentMonCapture() : text_(std::string(presentMonV1Header) + "\r\n") {}

    // One presented frame of `swapChain` in process `pid`, `ms` after that chain's last one.
    void frame(std::string_view application, std::uint32_t pid, std::uint64_t swapChain, double ms) {
        double& time = clock_[swapChain];
        time += ms / 1000;
        char row[512];
        const int n = std::snprintf(row, sizeof row,
                                    "%.*s,%u,0x%016llX,DXGI,1,0,0,%.14f,%.14f,%.14f,0,Hardware: Independent Flip,"
                                    "%.14f,%.14f,%.14f,%.14f,%.14f\r\n",
                                    static_cast<int>(application.size()), application.data(), pid,
                                    static_cast<unsigned long long>(swapChain), time, 0.2187, ms, ms * 0.6, ms * 1.5,
                                    ms, 0.0412, ms * 0.4);
        text_.append(row, static_cast<std::size_t>(n));
    }

    // `count` frames of one chain, `ms` apart.
    void frames(int count, std::string_view application, std::uint32_t pid, std::uint64_t swapChain, double ms) {
        for (int i = 0; i < count; ++i) frame(application, pid, swapChain, ms);
    }

    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::map<std::uint64_t, double> clock_;  // seconds since recording began, per swap chain
};

}  // namespace kelva::testing
