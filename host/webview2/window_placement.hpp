#pragma once

// The window's size and place on a scaled display. Sizes are given in 96-dpi units (the
// window system's pixels at 100 % scaling) and made real pixels at the DPI of the monitor
// the window is on, so text and frame keep their size at any scaling; at 96 dpi nothing
// changes. Kept apart from Win32, so that the arithmetic is tested on every system.

namespace kelva::host::webview2 {

inline constexpr int standardDpi = 96;

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle as Win32 gives one: right and bottom are just outside it.
struct Frame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Frame&) const = default;
};

// `size` at `dpi`, each length rounded to the nearest pixel, halves away from zero.
Size scaled(Size size, int dpi);

// The outer frame of the window at start: `size` at `dpi`, centred on the monitor's
// `workArea` (the screen without the taskbar), halves rounded down. On a work area too small
// for it, the window is made no larger than the work area and its top-left corner stays
// inside it, so that its caption can be reached.
Frame startFrame(Size size, const Frame& workArea, int dpi);

}  // namespace kelva::host::webview2
