/*
 * Places the notice, maps pointer positions to its parts and runs its timeout. The timer functions
 * share a NoticeTimer owned by the caller: noticeShown must come first, since it sets the period
 * that pointer movements reuse.
 */
#include "overlays/notice_layout.h"

#include <algorithm>

#include "overlays/indicator_placement.h"

namespace zelk {

std::int32_t noticeHeightUnits(bool hasVideo) {
    return hasVideo ? kNoticeHeightWithVideo : kNoticeHeightPlain;
}

Rect noticePlacement(const Rect& workArea, bool hasVideo, double uiScale,
                     const std::optional<Rect>& lingeringIndicator) {
    const std::int32_t height = noticeHeightUnits(hasVideo);
    // The 376 units are the width of 360 plus a margin of 16.
    const std::int32_t left = workArea.right - scaledPixels(376, uiScale);
    std::int32_t top = workArea.bottom - scaledPixels(height + 16, uiScale);
    // Compares heights only. An indicator from 1036 to 1066 in a work area ending at 1080 moves a
    // video notice at UI scale 1 from top 941 to 903, so it ends at 1026.
    if (lingeringIndicator && top < lingeringIndicator->bottom) {
        top = std::max(workArea.top, lingeringIndicator->top - scaledPixels(height + 10, uiScale));
    }
    return {left, top, left + scaledPixels(kNoticeWidthUnits, uiScale),
            top + scaledPixels(height, uiScale)};
}

NoticeElement noticeHitTest(std::int32_t clientX, std::int32_t clientY, double uiScale,
                            bool hasVideo) {
    // Back to units, so the boxes below hold at every UI scale.
    const double x = clientX / uiScale;
    const double y = clientY / uiScale;
    // Tested before hasVideo, so a plain notice can be closed too.
    if (x > 314 && y < 40) {
        return NoticeElement::Close;
    }
    if (!hasVideo || y < 75 || y > 110) {
        return NoticeElement::None;
    }
    if (x >= 16 && x <= 173) {
        return NoticeElement::OrderNumber;
    }
    if (x >= 184 && x <= 343) {
        return NoticeElement::Copy;
    }
    return NoticeElement::None;
}

std::int64_t noticeTimeoutMs(bool hasVideo) {
    return hasVideo ? 12000 : 4000;
}

void noticeShown(NoticeTimer& timer, bool hasVideo, std::int64_t now) {
    timer.visible = true;
    timer.periodMs = noticeTimeoutMs(hasVideo);
    timer.deadline = now + timer.periodMs;
}

void noticePointerMoved(NoticeTimer& timer, std::int64_t now) {
    // A late movement must not restart a hidden notice.
    if (timer.visible) {
        timer.deadline = now + timer.periodMs;
    }
}

void noticeHidden(NoticeTimer& timer) {
    timer.visible = false;
}

bool noticeExpires(NoticeTimer& timer, std::int64_t now) {
    if (!timer.visible || now < timer.deadline) {
        return false;
    }
    // Cleared here so that later calls return false until the next noticeShown.
    timer.visible = false;
    return true;
}

NoticeSlide noticeSlide(double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    // Runs from a shift of 12 and scale 0.3 to a shift of 0 and scale 1.
    return {(1 - x) * 12, 0.3 + 0.7 * x};
}

}  // namespace zelk
