/*
 * Decides whether a pointer is drawn and maps its position and size from the captured rectangle to
 * the picture's place in the frame.
 */
#include "engine/capture/cursor_scale.h"

#include <algorithm>

#include "base/mul_div.h"

namespace zelk {

bool cursorDrawable(std::uint32_t flags, std::int32_t x, std::int32_t y, const Rect& source) {
    // The right and bottom edges are exclusive: on a monitor from 0 to 1920, x 1920 is already
    // outside.
    return (flags & (kCursorShowing | kCursorSuppressed)) == kCursorShowing && x >= source.left &&
           x < source.right && y >= source.top && y < source.bottom;
}

CursorSize cursorImageSize(std::int32_t bitmapWidth, std::int32_t bitmapHeight, bool hasColour) {
    return {bitmapWidth, hasColour ? bitmapHeight : bitmapHeight / 2};
}

Placement cursorPlacement(std::int32_t pointerX, std::int32_t pointerY, std::int32_t hotspotX,
                          std::int32_t hotspotY, CursorSize size, const Rect& source,
                          const Placement& dest) {
    const std::int32_t sourceWidth = source.width();
    const std::int32_t sourceHeight = source.height();
    Placement placed;
    // Pointer 968 with hotspot 8 on a 1920-wide source, shown 1440 wide at x 240, gives 240 + 960
    // × 1440 / 1920 = 960.
    placed.x = dest.x + mulDiv(pointerX - source.left - hotspotX, dest.width, sourceWidth);
    placed.y = dest.y + mulDiv(pointerY - source.top - hotspotY, dest.height, sourceHeight);
    placed.width = std::max(1, mulDiv(size.width, dest.width, sourceWidth));
    placed.height = std::max(1, mulDiv(size.height, dest.height, sourceHeight));
    return placed;
}

}  // namespace zelk
