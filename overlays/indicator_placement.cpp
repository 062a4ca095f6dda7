/*
 * Converts between the stored indicator position and screen pixels. Placement and dragging share
 * one idea: the custom position is a share, in thousandths, of the space left over beside the
 * pill, so it carries over to areas of other sizes.
 */
#include "overlays/indicator_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelk {

std::int32_t scaledPixels(double units, double uiScale) {
    return static_cast<std::int32_t>(std::lround(units * uiScale));
}

PixelSize indicatorSize(std::int32_t islandScale, double uiScale) {
    // Rounds first and then truncates: a height of 30 × 125 at UI scale 1 is 3750 / 100 = 37.
    return {static_cast<std::int32_t>(std::lround(64.0 * islandScale * uiScale)) / 100,
            static_cast<std::int32_t>(std::lround(30.0 * islandScale * uiScale)) / 100};
}

PixelPoint indicatorPlacement(const Rect& area, PixelSize size, std::int32_t islandPos,
                              std::int32_t islandX, std::int32_t islandY, double uiScale) {
    const std::int32_t freeWidth = std::max(area.width() - size.width, 0);
    const std::int32_t freeHeight = std::max(area.height() - size.height, 0);
    const std::int32_t margin = scaledPixels(14, uiScale);
    std::int32_t x = 0;
    std::int32_t y = 0;
    switch (static_cast<IndicatorPosition>(islandPos)) {
        case IndicatorPosition::TopCentre:
            x = freeWidth / 2, y = margin;
            break;
        case IndicatorPosition::TopLeft:
            x = margin, y = margin;
            break;
        case IndicatorPosition::TopRight:
            x = freeWidth - margin, y = margin;
            break;
        case IndicatorPosition::BottomLeft:
            x = margin, y = freeHeight - margin;
            break;
        case IndicatorPosition::BottomRight:
            x = freeWidth - margin, y = freeHeight - margin;
            break;
        case IndicatorPosition::Custom:
        // Unknown values are placed like Custom.
        default:
            // With an area 1920 wide and a pill of 64, 1856 pixels are free, so islandX 500 gives
            // x = 928.
            x = mulDiv(islandX, freeWidth, 1000), y = mulDiv(islandY, freeHeight, 1000);
            break;
    }
    // Catches margins that don't fit and custom values out of range. If the pill is larger than
    // the area, it sits at the area's top-left corner.
    x = std::clamp(x, 0, freeWidth);
    y = std::clamp(y, 0, freeHeight);
    return {area.left + x, area.top + y};
}

bool indicatorDragStarts(PixelPoint press, PixelPoint cursor, double uiScale) {
    const std::int32_t threshold = scaledPixels(4, uiScale);
    // Each axis is tested alone: at UI scale 1 a move of 3 pixels both ways is still a click.
    return std::abs(cursor.x - press.x) >= threshold || std::abs(cursor.y - press.y) >= threshold;
}

IndicatorDrag indicatorDragPosition(const Rect& area, PixelSize size, PixelPoint cursor,
                                    PixelPoint press) {
    // At least 1, because these are the divisors below.
    const std::int32_t freeWidth = std::max(area.width() - size.width, 1);
    const std::int32_t freeHeight = std::max(area.height() - size.height, 1);
    // Cursor minus press point is the window's corner, so the pill keeps its place under the
    // pointer.
    const std::int32_t x = std::clamp(cursor.x - press.x - area.left, 0, freeWidth);
    const std::int32_t y = std::clamp(cursor.y - press.y - area.top, 0, freeHeight);
    return {{area.left + x, area.top + y}, mulDiv(x, 1000, freeWidth), mulDiv(y, 1000, freeHeight)};
}

}  // namespace zelk
