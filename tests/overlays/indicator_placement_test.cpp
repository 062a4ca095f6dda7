#include <gtest/gtest.h>

#include "overlays/indicator_placement.h"

namespace zelk {
namespace {

TEST(IndicatorSize, ScalesWithIslandScaleAndUiScale) {
    struct Case {
        std::int32_t islandScale;
        double uiScale;
        PixelSize size;
    };
    const Case cases[] = {
        {100, 1.0, {64, 30}},  {80, 1.0, {51, 24}},  {125, 1.0, {80, 37}},   {100, 1.25, {80, 37}},
        {125, 1.5, {120, 56}}, {80, 1.25, {64, 30}}, {100, 1.75, {112, 52}}, {80, 2.0, {102, 48}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indicatorSize(c.islandScale, c.uiScale), c.size)
            << c.islandScale << " at " << c.uiScale;
    }
}

TEST(IndicatorPlacement, SixPositionsOnTheWorkArea) {
    // A work area on a second monitor, with a taskbar at the bottom.
    const Rect area{1920, 0, 1920 + 2560, 1400};
    const PixelSize size{64, 30};
    const std::int32_t w = 2560 - 64;
    const std::int32_t h = 1400 - 30;
    struct Case {
        std::int32_t pos, islandX, islandY;
        PixelPoint at;
    };
    const Case cases[] = {
        {0, 0, 0, {1920 + w / 2, 14}},
        {1, 0, 0, {1920 + 14, 14}},
        {2, 0, 0, {1920 + w - 14, 14}},
        {3, 0, 0, {1920 + 14, h - 14}},
        {4, 0, 0, {1920 + w - 14, h - 14}},
        {5, 1000, 1000, {1920 + w, h}},      // flush with the right and bottom edges
        {5, 0, 0, {1920, 0}},                // flush with the left and top edges
        {5, 500, 250, {1920 + w / 2, 343}},  // MulDiv(250, 1370, 1000) = 342.5 → 343
        {9, 1000, 0, {1920 + w, 0}},         // unknown positions read as custom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indicatorPlacement(area, size, c.pos, c.islandX, c.islandY, 1.0), c.at)
            << "IslandPos " << c.pos;
    }
    // The margin grows with the UI scale: rounded(14 × 1.5) = 21.
    EXPECT_EQ(indicatorPlacement(area, size, 1, 0, 0, 1.5), (PixelPoint{1920 + 21, 21}));
}

TEST(IndicatorPlacement, AnAreaSmallerThanThePillKeepsItInside) {
    const Rect area{100, 50, 140, 70};
    for (std::int32_t pos = 0; pos <= 5; ++pos) {
        EXPECT_EQ(indicatorPlacement(area, {64, 30}, pos, 1000, 1000, 1.0), (PixelPoint{100, 50}));
    }
    // Room for the pill but not for the margin: clamped to the far edge.
    EXPECT_EQ(indicatorPlacement({0, 0, 70, 40}, {64, 30}, 4, 0, 0, 1.0), (PixelPoint{0, 0}));
    EXPECT_EQ(indicatorPlacement({0, 0, 70, 40}, {64, 30}, 1, 0, 0, 1.0), (PixelPoint{6, 10}));
}

TEST(IndicatorDrag, StartsAtFourPixelsScaled) {
    const PixelPoint press{10, 10};
    EXPECT_FALSE(indicatorDragStarts(press, {13, 13}, 1.0));
    EXPECT_FALSE(indicatorDragStarts(press, {7, 7}, 1.0));
    EXPECT_TRUE(indicatorDragStarts(press, {14, 10}, 1.0));
    EXPECT_TRUE(indicatorDragStarts(press, {10, 6}, 1.0));
    EXPECT_FALSE(indicatorDragStarts(press, {15, 15}, 1.5));
    EXPECT_TRUE(indicatorDragStarts(press, {16, 10}, 1.5));
}

TEST(IndicatorDrag, StoresTheCustomPositionThatPlacesItAgain) {
    const Rect area{-1280, 0, 0, 1000};
    const PixelSize size{64, 30};
    // Cursor in screen coordinates, press point inside the pill.
    const IndicatorDrag drag = indicatorDragPosition(area, size, {-600, 400}, {20, 10});
    EXPECT_EQ(drag.windowPosition, (PixelPoint{-620, 390}));
    EXPECT_EQ(drag.islandX, mulDiv(660, 1000, 1280 - 64));
    EXPECT_EQ(drag.islandY, mulDiv(390, 1000, 1000 - 30));
    const PixelPoint again = indicatorPlacement(area, size, 5, drag.islandX, drag.islandY, 1.0);
    EXPECT_NEAR(again.x, drag.windowPosition.x, 1);
    EXPECT_NEAR(again.y, drag.windowPosition.y, 1);
    // Dragged past the edges: clamped, stored as 0 and 1000.
    const IndicatorDrag far = indicatorDragPosition(area, size, {500, -300}, {0, 0});
    EXPECT_EQ(far.windowPosition, (PixelPoint{-64, 0}));
    EXPECT_EQ(far.islandX, 1000);
    EXPECT_EQ(far.islandY, 0);
    // An area no larger than the pill: no division by zero.
    const IndicatorDrag tiny = indicatorDragPosition({0, 0, 64, 30}, size, {5, 5}, {0, 0});
    EXPECT_EQ(tiny.islandX, 1000);
}

}  // namespace
}  // namespace zelk
