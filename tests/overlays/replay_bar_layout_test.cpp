/*
 * Checks the replay bar in three steps: the text it shows, its home rectangle on a monitor, and
 * the top edge it takes when the indicator is in the way. The home rectangle from the second step
 * is the input of the third. Expected values are written out as pixels and strings, so a change in
 * rounding shows up as a failure.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "overlays/indicator_placement.h"
#include "overlays/replay_bar_layout.h"

namespace zelk {
namespace {

TEST(ReplayBarText, SecondsRoundUpAndTheKeyOrTheClickIsNamed) {
    struct Case {
        std::int32_t buffered;
        bool key;
        std::wstring text;
    };
    // The buffered length counts tenths of a second and rounds up: 10 is still 1 s, 11 is already
    // 2 s and 591 gives 60 s. A negative length reads as 0.
    const Case cases[] = {
        {0, true, L"●  Буфер  0 с   ·   Ctrl + Shift + F8"},
        {1, true, L"●  Буфер  1 с   ·   Ctrl + Shift + F8"},
        {10, true, L"●  Буфер  1 с   ·   Ctrl + Shift + F8"},
        {11, true, L"●  Буфер  2 с   ·   Ctrl + Shift + F8"},
        {591, true, L"●  Буфер  60 с   ·   Ctrl + Shift + F8"},
        {600, false, L"●  Буфер  60 с   ·   Сохранить"},
        {35, false, L"●  Буфер  4 с   ·   Сохранить"},
        {-3, true, L"●  Буфер  0 с   ·   Ctrl + Shift + F8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replayBarText(replayBarSeconds(c.buffered), c.key), c.text)
            << c.buffered << " " << toUtf8(replayBarText(replayBarSeconds(c.buffered), c.key));
    }
    // The whole text fits the title the bar paints from.
    EXPECT_LE(replayBarText(60, true).size(), static_cast<std::size_t>(kReplayBarTitleLength));
}

TEST(ReplayBarHome, CentredTwelveUnitsBelowTheMonitorTopAtEveryScale) {
    struct Case {
        Rect monitor;
        double scale;
        Rect home;
    };
    // The left edge is the monitor's left plus half the spare width: (1920 − 280) / 2 = 820. On
    // the left monitor it is −1920 + (1920 − 420) / 2 = −1170. An odd spare width loses its half
    // pixel: (1366 − 245) / 2 = 560.5 gives 560.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 1.0, {820, 12, 1100, 44}},
        // 280 × 1.25 = 350, 32 × 1.25 = 40, 12 × 1.25 = 15.
        {{0, 0, 2560, 1440}, 1.25, {1105, 15, 1455, 55}},
        // 12 × 1.5 = 18, 32 × 1.5 = 48; a second monitor to the left, lower.
        {{-1920, 200, 0, 1280}, 1.5, {-1170, 218, -750, 266}},
        // 0.875 × 280 = 245, 32 → 28, 12 → 10.5 → 11 (half away from zero).
        {{0, 0, 1366, 768}, 0.875, {560, 11, 805, 39}},
    };
    for (const Case& c : cases) {
        const Rect home = replayBarHome(c.monitor, c.scale);
        EXPECT_EQ(home, c.home) << c.scale << ": " << home.left << "," << home.top << ","
                                << home.right << "," << home.bottom;
        // The size is rounded on its own, not as a difference of rounded edges, so it stays the
        // same wherever the bar lies.
        EXPECT_EQ(home.width(), scaledPixels(kReplayBarWidthUnits, c.scale));
        EXPECT_EQ(home.height(), scaledPixels(kReplayBarHeightUnits, c.scale));
    }
}

TEST(ReplayBarTop, MovesBelowAnIndicatorThatCoversItsHomeAndReturns) {
    const Rect home = replayBarHome({0, 0, 1920, 1080}, 1.0);  // 820, 12 … 1100, 44
    struct Case {
        const char* name;
        std::optional<Rect> indicator;
        double scale;
        std::int32_t top;
    };
    // On overlap the top becomes the indicator's bottom plus 8 scaled units: 44 + 8 = 52, and at
    // 150 % 66 + 12 = 78. Without overlap it stays at the home's 12. The home is the 100 % one in
    // each case, so the scale here changes only the gap.
    const Case cases[] = {
        {"no indicator", std::nullopt, 1.0, 12},
        // The indicator at the top centre (IslandPos 0): 64 × 30 at y 14.
        {"top centre", Rect{928, 14, 992, 44}, 1.0, 52},
        {"top centre at 150 %", Rect{912, 21, 1008, 66}, 1.5, 78},
        {"top left", Rect{14, 14, 78, 44}, 1.0, 12},
        {"bottom right", Rect{1842, 1036, 1906, 1066}, 1.0, 12},
        // Touching edges are no overlap.
        {"just left of it", Rect{756, 14, 820, 44}, 1.0, 12},
        {"just below it", Rect{900, 44, 964, 74}, 1.0, 12},
        {"one pixel in", Rect{757, 14, 821, 44}, 1.0, 52},
        {"dragged over its lower edge", Rect{1080, 40, 1144, 70}, 1.0, 78},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replayBarTop(home, c.indicator, c.scale), c.top) << c.name;
    }
}

}  // namespace
}  // namespace zelk
