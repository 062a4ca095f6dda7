#pragma once

#include <cstdint>

#include "base/mul_div.h"
#include "base/platform_types.h"

namespace zelk {

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// IslandPos values.
enum class IndicatorPosition : std::int32_t {
    TopCentre = 0,
    TopLeft = 1,
    TopRight = 2,
    BottomLeft = 3,
    BottomRight = 4,
    Custom = 5,
};

// A logical length in pixels at this UI scale, rounded half away from zero.
std::int32_t scaledPixels(double units, double uiScale);

// The pill's window: 64 × 30 units at IslandScale 100 and UI scale 1.
PixelSize indicatorSize(std::int32_t islandScale, double uiScale);

// Top-left corner of the pill in the area (the work area of the recorded
// monitor) for an IslandPos; IslandX and IslandY (0…1000) place the custom one.
PixelPoint indicatorPlacement(const Rect& area, PixelSize size, std::int32_t islandPos,
                              std::int32_t islandX, std::int32_t islandY, double uiScale);

// A press becomes a drag only once the pointer moved rounded(4 × uiScale)
// pixels or more in some direction.
bool indicatorDragStarts(PixelPoint press, PixelPoint cursor, double uiScale);

// Where a drag puts the pill: the window's corner in the area and the custom
// position stored for it (IslandPos 5).
struct IndicatorDrag {
    PixelPoint windowPosition;
    std::int32_t islandX = 0;
    std::int32_t islandY = 0;
};
// `cursor` is in screen coordinates, `press` the press point in the window.
IndicatorDrag indicatorDragPosition(const Rect& area, PixelSize size, PixelPoint cursor,
                                    PixelPoint press);

}  // namespace zelk
