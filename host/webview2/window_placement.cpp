#include "host/webview2/window_placement.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kelva::host::webview2 {
namespace {

int scaled(int length, int dpi) {
    const std::int64_t product = std::int64_t{length} * dpi;
    const std::int64_t half = standardDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / standardDpi : -((-product + half) / standardDpi));
}

// The start and length of a window of `wanted` length on a line of the work area from
// `start` with `room`.
std::pair<int, int> placed(int wanted, int start, int room) {
    const int length = std::max(std::min(wanted, room), 0);
    return {start + (room - length) / 2, length};
}

}  // namespace

Size scaled(Size size, int dpi) { return {scaled(size.width, dpi), scaled(size.height, dpi)}; }

Frame startFrame(Size size, const Frame& workArea, int dpi) {
    const Size wanted = scaled(size, dpi);
    const auto [left, width] = placed(wanted.width, workArea.left, workArea.width());
    const auto [top, height] = placed(wanted.height, workArea.top, workArea.height());
    return {left, top, left + width, top + height};
}

}  // namespace kelva::host::webview2
