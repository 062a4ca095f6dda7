#pragma once

#include <cstdint>

#include "base/platform_types.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// Cursor state flags as the platform reports them (CURSORINFO.flags).
constexpr std::uint32_t kCursorShowing = 1;
constexpr std::uint32_t kCursorSuppressed = 2;

// A pointer is drawn only when it is shown and not suppressed by touch input,
// and lies on the captured monitor.
bool cursorDrawable(std::uint32_t flags, std::int32_t x, std::int32_t y, const Rect& source);

// The size of a cursor image from its bitmap: a monochrome cursor (no colour
// bitmap) stacks its AND and XOR masks, so only half the mask's height shows.
struct CursorSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
CursorSize cursorImageSize(std::int32_t bitmapWidth, std::int32_t bitmapHeight, bool hasColour);

// Where the cursor goes in the frame: its hotspot at the scaled pointer
// position, its size scaled like the picture (at least 1 × 1).
Placement cursorPlacement(std::int32_t pointerX, std::int32_t pointerY, std::int32_t hotspotX,
                          std::int32_t hotspotY, CursorSize size, const Rect& source,
                          const Placement& dest);

}  // namespace zelk
