#pragma once

#include <cstdint>
#include <optional>

#include "base/platform_types.h"

namespace zelk {

// Logical sizes of the notice window.
inline constexpr std::int32_t kNoticeWidthUnits = 360;
inline constexpr std::int32_t kNoticeHeightWithVideo = 123;
inline constexpr std::int32_t kNoticeHeightPlain = 76;
inline constexpr std::int32_t kNoticeCornerUnits = 38;
// The notice is dark in both themes.
inline constexpr std::uint32_t kNoticeBackground = 0x1C1C1E;

std::int32_t noticeHeightUnits(bool hasVideo);

// The notice's window rectangle in screen pixels, in the bottom-right corner
// of the work area. While the indicator lingers after a save (its window
// rectangle given) and the notice would reach up past its bottom, the notice
// sits 10 units above the indicator instead, but never above the work area.
Rect noticePlacement(const Rect& workArea, bool hasVideo, double uiScale,
                     const std::optional<Rect>& lingeringIndicator);

// What the pointer is over.
enum class NoticeElement : std::int32_t {
    None = 0,
    OrderNumber = 1,
    Copy = 2,
    Close = 3,
};

// Hit test of a point in client pixels.
NoticeElement noticeHitTest(std::int32_t clientX, std::int32_t clientY, double uiScale,
                            bool hasVideo);

// Button boxes in units, for painting.
struct UnitBox {
    double x, y, width, height;
};
inline constexpr UnitBox kNoticeOrderButton{16, 75, 158, 35};
inline constexpr UnitBox kNoticeCopyButton{184, 75, 160, 35};

// The notice's own timer: 12 s with a video, 4 s without, restarted by each
// pointer movement over the notice. Times in ms on any monotonic clock.
struct NoticeTimer {
    bool visible = false;
    std::int64_t periodMs = 0;
    std::int64_t deadline = 0;
};

std::int64_t noticeTimeoutMs(bool hasVideo);

// A notice is shown (or its content replaced): the timer starts anew.
void noticeShown(NoticeTimer& timer, bool hasVideo, std::int64_t now);
// The pointer moved over a visible notice: the same period starts again.
void noticePointerMoved(NoticeTimer& timer, std::int64_t now);
// Close cross, a button or hideNotice.
void noticeHidden(NoticeTimer& timer);
// True once when the period ran out: the notice is to be hidden now.
bool noticeExpires(NoticeTimer& timer, std::int64_t now);

// How the notice slides in while the state animation runs (progress x, eased):
// everything shifted down by (1 − x) × 12 units and the icon scaled by
// 0.3 + 0.7x around its centre (29, 26).
struct NoticeSlide {
    double shiftDown;
    double iconScale;
};
inline constexpr double kNoticeIconCentreX = 29;
inline constexpr double kNoticeIconCentreY = 26;
NoticeSlide noticeSlide(double progress);

}  // namespace zelk
