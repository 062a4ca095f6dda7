#pragma once

#include <cstdint>

namespace zelk {

// A window handle (HWND on Windows), kept opaque so that portable code needs
// no platform header.
using WindowHandle = void*;

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

}  // namespace zelk
