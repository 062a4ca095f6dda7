#pragma once

#include <cstdint>
#include <optional>

#include "base/platform_types.h"

namespace zelk {

// rounded(34 × islandScale × uiScale) / 100 with an integer division; the
// scale is clamped to 80 … 125 as the settings store reads it.
std::int32_t gameButtonSize(std::int32_t islandScale, double uiScale);

struct GameButtonPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t size = 0;
    bool operator==(const GameButtonPlacement&) const = default;
};

// Where the button goes over a game: the client area (screen coordinates)
// cut to its monitor; nothing when that area is empty or smaller than
// 66 × 84 units. A margin of 16 units from the top and the chosen side.
std::optional<GameButtonPlacement> placeGameButton(const Rect& clientArea, const Rect& monitor,
                                                   bool leftSide, std::int32_t islandScale,
                                                   double uiScale);

}  // namespace zelk
