/*
 * Works out what the replay bar says and where it sits. replayBarHome gives the resting rectangle
 * in pixels, and replayBarTop takes that rectangle and returns a lower top when a visible
 * indicator is in the way.
 */
#include "overlays/replay_bar_layout.h"

#include "overlays/indicator_placement.h"

namespace zelk {

std::int32_t replayBarSeconds(std::int32_t bufferedTenths) {
    // Adding 9 before dividing rounds up: 1 gives 1, 10 gives 1, 11 gives 2.
    return bufferedTenths <= 0 ? 0 : (bufferedTenths + 9) / 10;
}

std::wstring replayBarText(std::int32_t seconds, bool keyRegistered) {
    return L"●  Буфер  " + std::to_wstring(seconds) + L" с   ·   " +
           (keyRegistered ? L"Ctrl + Shift + F8" : L"Сохранить");
}

Rect replayBarHome(const Rect& monitor, double uiScale) {
    const std::int32_t width = scaledPixels(kReplayBarWidthUnits, uiScale);
    const std::int32_t height = scaledPixels(kReplayBarHeightUnits, uiScale);
    const std::int32_t left = (monitor.left + monitor.right - width) / 2;
    const std::int32_t top = monitor.top + scaledPixels(kReplayBarTopUnits, uiScale);
    return {left, top, left + width, top + height};
}

std::int32_t replayBarTop(const Rect& home, const std::optional<Rect>& visibleIndicator,
                          double uiScale) {
    if (!visibleIndicator) {
        return home.top;
    }
    const Rect& pill = *visibleIndicator;
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    const bool overlaps = pill.left < home.right && home.left < pill.right &&
                          pill.top < home.bottom && home.top < pill.bottom;
    return overlaps ? pill.bottom + scaledPixels(kReplayBarIndicatorGapUnits, uiScale) : home.top;
}

}  // namespace zelk
