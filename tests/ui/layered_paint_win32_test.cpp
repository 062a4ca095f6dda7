/*
 * Renders the notice, the quick panel and the replay bar as layered pictures, without showing a
 * window, and reads their pixels back. One shared check covers size, opaque middle, smooth corner
 * and fading shadow for all three, at 100% and 150%. A second test renders pairs that differ in
 * one state and expects different pixels. The pictures of the first test are also saved, laid over
 * a solid colour because their corners and shadows are translucent.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

#include "overlays/notice_paint_win32.h"
#include "overlays/replay_bar_layout.h"
#include "overlays/replay_bar_paint_win32.h"
#include "tests/support/window_picture_win32.h"
#include "tests/ui/gdiplus_test_win32.h"
#include "ui/draw_win32.h"
#include "ui/layered_paint_win32.h"
#include "ui/quick_panel_paint_win32.h"

namespace zelk {
namespace {

class LayeredPaint : public test::GdiplusTest {};

// Pixels lie row by row with alpha in the top byte, so 0x80FFFFFF gives 128. The index is not
// checked: x and y must lie inside the picture.
std::uint32_t alphaAt(const LayeredPicture& p, int x, int y) {
    return p.pixels[static_cast<std::size_t>(y) * p.width + x] >> 24;
}

// The card of w × h pixels at the picture's margin: opaque inside, its
// rounded corner smooth (partly covered pixels along the arc, none of the
// square corner left), and a shadow below it that fades out.
void expectSmoothCardWithShadow(const LayeredPicture& p, int w, int h, float radius) {
    // The sizes are asserted first because the reads below index the pixels by them. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(p.width, w + 2 * p.margin);
    ASSERT_EQ(p.height, h + 2 * p.margin);
    const int m = p.margin;
    EXPECT_EQ(alphaAt(p, m + w / 2, m + h / 2), 255u);
    // One row below the top edge the card is already opaque, so only the corners may be soft.
    EXPECT_EQ(alphaAt(p, m + w / 2, m + 1), 255u);
    // The square corner is outside the shape: only the faint shadow is there.
    EXPECT_LT(alphaAt(p, m, m), 128u);
    // Counts the pixels in the top-left square that holds the arc. The bounds leave out the faint
    // shadow at one end and the solid card at the other.
    int partial = 0;
    for (int y = m; y < m + static_cast<int>(radius); ++y) {
        for (int x = m; x < m + static_cast<int>(radius); ++x) {
            const std::uint32_t a = alphaAt(p, x, y);
            partial += a > 100 && a < 250 ? 1 : 0;
        }
    }
    // For the notice at scale 1 the radius is 38 / 2 = 19, so at least 9 partly covered pixels are
    // needed.
    EXPECT_GE(partial, static_cast<int>(radius / 2)) << "a clipped corner has no partial pixels";
    EXPECT_GT(alphaAt(p, m + w / 2, m + h + 1), 20u);
    // The shadow must have faded by the picture's last row, or the margin would cut it off in a
    // visible line.
    EXPECT_LE(alphaAt(p, m + w / 2, p.height - 1), 3u);
}

TEST_F(LayeredPaint, NoticeQuickPanelAndReplayBarHaveSmoothCornersAndAShadow) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const std::wstring suffix = scale == 1.0f ? L"" : L"-150";
        const NoticeContent saved{L"Запись сохранена", L"00:01:23   ·   2026-12-18 14-05-31.mp4",
                                  true};
        const LayeredPicture notice =
            renderNoticeLayered(saved, NoticeElement::Copy, 1.0, NoticeElement::None, scale);
        // The expected sizes are rounded like the layout's: at 1.5 the height 123 becomes 184.5,
        // so 185, and the radius is 57 / 2 = 28.5.
        expectSmoothCardWithShadow(notice, scaled(360, scale), scaled(123, scale),
                                   static_cast<float>(scaled(38, scale)) / 2);
        test::savePicture(test::pictureOf(*layeredOver(notice, 0x3A6EA5)),
                          L"window-notice-layered" + suffix);

        QuickPanelView view;
        view.panel.startKeyName = L"\\";
        view.panel.startRegistered = true;
        view.hover = view.pressed = 1;
        const LayeredPicture quick = renderQuickPanelLayered(view, scale);
        expectSmoothCardWithShadow(quick, scaled(396, scale), scaled(460, scale),
                                   static_cast<float>(scaled(25, scale)) / 2);
        test::savePicture(test::pictureOf(*layeredOver(quick, 0x3A6EA5)),
                          L"window-quick-panel-layered-pressed" + suffix);

        const LayeredPicture bar =
            renderReplayBarLayered(replayBarText(60, true), scale, true, false);
        // The radius is half the bar's height, which makes its ends round: 16 at scale 1 and 24 at
        // 1.5.
        expectSmoothCardWithShadow(bar, scaled(280, scale), scaled(32, scale),
                                   static_cast<float>(scaled(32, scale)) / 2);
        test::savePicture(test::pictureOf(*layeredOver(bar, 0x3A6EA5)),
                          L"window-replay-bar-layered-hover" + suffix);
    }
}

// Pressed and hovered states change the picture.
TEST_F(LayeredPaint, PressedAndHoveredStatesShow) {
    const NoticeContent saved{L"Запись сохранена", L"a.mp4", true};
    const auto pixels = [](const LayeredPicture& p) { return p.pixels; };
    // Both notices have the copy button hovered, so the pressed state alone must account for the
    // difference.
    EXPECT_NE(pixels(renderNoticeLayered(saved, NoticeElement::Copy, 1.0, NoticeElement::Copy, 1)),
              pixels(renderNoticeLayered(saved, NoticeElement::Copy, 1.0, NoticeElement::None, 1)));
    EXPECT_NE(pixels(renderReplayBarLayered(L"x", 1, false, true)),
              pixels(renderReplayBarLayered(L"x", 1, false, false)));
    EXPECT_NE(pixels(renderReplayBarLayered(L"x", 1, true, false)),
              pixels(renderReplayBarLayered(L"x", 1, false, false)));
    QuickPanelView view;
    view.hover = 4 + 1;  // "Настройки записи"
    // Rendered before the pressed control is set, so the two pictures share the hover and differ
    // in the press only.
    const LayeredPicture hovered = renderQuickPanelLayered(view, 1);
    view.pressed = view.hover;
    EXPECT_NE(pixels(renderQuickPanelLayered(view, 1)), pixels(hovered));
}

}  // namespace
}  // namespace zelk
