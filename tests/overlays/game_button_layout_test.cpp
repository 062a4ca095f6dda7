/*
 * Checks the size of the button and its place in a top corner of the game's client area. The area
 * is first cut to the monitor, and the result is empty when what remains is too small.
 */
#include <gtest/gtest.h>

#include "overlays/game_button_layout.h"

namespace zelk {
namespace {

TEST(GameButtonSizeTest, ScalesWithTheIndicatorSizeAndTheUiScale) {
    struct Case {
        std::int32_t islandScale;
        double uiScale;
        std::int32_t expected;
    };
    // The size is 34 × indicator percent × UI scale, rounded down once at the end: 125 % at 2.0
    // gives 85, while rounding before scaling would give 84. Percentages are held between 80 and
    // 125, so 200 gives 42 and 10 gives 27.
    const Case cases[] = {
        {100, 1.0, 34}, {80, 1.0, 27},  {125, 1.0, 42},  {100, 1.5, 51},
        {125, 2.0, 85}, {200, 1.0, 42}, {10, 1.0, 27},   {100, 1.25, 42},
        {80, 1.25, 34}, {125, 1.5, 63}, {100, 1.75, 59},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gameButtonSize(c.islandScale, c.uiScale), c.expected)
            << c.islandScale << " at " << c.uiScale;
    }
}

TEST(PlaceGameButtonTest, TopCornerOfTheVisiblePartOfTheClientArea) {
    const Rect monitor{0, 0, 1920, 1080};
    struct Case {
        Rect client;
        bool left;
        double uiScale;
        std::optional<GameButtonPlacement> expected;
    };
    // The margin scales too: 16 at 1.0, 24 at 1.5. The visible width must hold the button and both
    // margins, 34 + 2 × 16 = 66 or 51 + 2 × 24 = 99. The least height accepted at 1.0 is 84.
    const Case cases[] = {
        {{100, 200, 900, 800}, false, 1.0, GameButtonPlacement{900 - 34 - 16, 216, 34}},
        {{100, 200, 900, 800}, true, 1.0, GameButtonPlacement{116, 216, 34}},
        {{0, 0, 1920, 1080}, false, 1.5, GameButtonPlacement{1920 - 51 - 24, 24, 51}},
        // Cut to the monitor: a window hanging off the top-right edge.
        {{1500, -100, 2500, 500}, false, 1.0, GameButtonPlacement{1920 - 34 - 16, 16, 34}},
        {{100, 100, 160, 300}, false, 1.0, std::nullopt},  // 60 wide
        {{100, 100, 166, 184}, false, 1.0, GameButtonPlacement{166 - 34 - 16, 116, 34}},
        {{100, 100, 166, 183}, false, 1.0, std::nullopt},  // 83 high
        {{100, 100, 198, 226}, false, 1.5, std::nullopt},  // 98 < 99
        {{100, 100, 199, 226}, false, 1.5, GameButtonPlacement{199 - 51 - 24, 124, 51}},
        {{2000, 0, 2600, 600}, false, 1.0, std::nullopt},  // off the monitor
        {{300, 300, 300, 600}, false, 1.0, std::nullopt},  // empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeGameButton(c.client, monitor, c.left, 100, c.uiScale), c.expected)
            << c.client.left << "," << c.client.top << " " << c.client.right << ","
            << c.client.bottom;
    }
}

}  // namespace
}  // namespace zelk
