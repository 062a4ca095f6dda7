/*
 * Sizes the square game button and puts it in a top corner of the visible part of a client area.
 * Units are turned into pixels by uiScale before they are compared or added, so the result is in
 * screen pixels.
 */
#include "overlays/game_button_layout.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

std::int32_t rounded(double value) {
    return static_cast<std::int32_t>(std::round(value));  // halves away from zero
}

}  // namespace

std::int32_t gameButtonSize(std::int32_t islandScale, double uiScale) {
    const std::int32_t scale = std::clamp(islandScale, 80, 125);
    // Rounding comes before the integer division, which then truncates: scale 125 at uiScale 1
    // gives 4250 / 100 = 42, not 43.
    return rounded(34.0 * scale * uiScale) / 100;
}

std::optional<GameButtonPlacement> placeGameButton(const Rect& clientArea, const Rect& monitor,
                                                   bool leftSide, std::int32_t islandScale,
                                                   double uiScale) {
    // Intersection of both rectangles; without overlap its width or height is zero or negative,
    // which the next test rejects.
    const Rect area{std::max(clientArea.left, monitor.left), std::max(clientArea.top, monitor.top),
                    std::min(clientArea.right, monitor.right),
                    std::min(clientArea.bottom, monitor.bottom)};
    if (area.width() <= 0 || area.height() <= 0 || area.width() < rounded(66 * uiScale) ||
        area.height() < rounded(84 * uiScale)) {
        return std::nullopt;
    }
    const std::int32_t size = gameButtonSize(islandScale, uiScale);
    const std::int32_t margin = rounded(16 * uiScale);
    const std::int32_t x = leftSide ? area.left + margin : area.right - size - margin;
    return GameButtonPlacement{x, area.top + margin, size};
}

}  // namespace zelk
