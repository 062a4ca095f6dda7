/*
 * Renders the quick panel into a bitmap from a hand-made view and compares single pixels with the
 * expected colours. The view decides the layout: the number of recordings sets the height and
 * moves the settings row, while the hovered item and the app state change colours.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "tests/ui/gdiplus_test_win32.h"
#include "ui/draw_win32.h"
#include "ui/quick_panel_paint_win32.h"

namespace zelk {
namespace {

using namespace quick_colours;

// The quick panel painted by GDI+ as its window paints it, read back pixel
// by pixel.
class QuickPanelPaint : public test::GdiplusTest {
protected:
    // Packs the colour as 0xRRGGBB to match the constants. Alpha is dropped, so transparency has
    // to be read from the Gdiplus::Color itself.
    static std::uint32_t rgbAt(Gdiplus::Bitmap& bitmap, int x, int y) {
        Gdiplus::Color colour;
        bitmap.GetPixel(x, y, &colour);
        return (static_cast<std::uint32_t>(colour.GetR()) << 16) |
               (static_cast<std::uint32_t>(colour.GetG()) << 8) | colour.GetB();
    }

    static QuickPanelView sample(std::size_t entries) {
        QuickPanelView v;
        v.panel.startKeyName = L"\\";
        v.panel.startRegistered = true;
        for (std::size_t k = 0; k < entries; ++k) {
            RecentRecording r;
            r.path = L"C:\\v\\a.mp4";
            r.label = L"Сегодня   10:00:00";
            r.sizeText = L"1.0 МБ";
            v.recent.push_back(r);
        }
        return v;
    }
};

TEST_F(QuickPanelPaint, SizeShapeAndColoursAtScaleOneAndScaled) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        QuickPanelView v = sample(4);
        v.hover = 12 + 4;  // the copy button of the second entry
        auto bitmap = renderQuickPanel(v, scale);
        ASSERT_EQ(static_cast<int>(bitmap->GetWidth()), scaled(396, scale));
        ASSERT_EQ(static_cast<int>(bitmap->GetHeight()), scaled(588, scale));
        // Points are given for scale 1 and scaled here, so x 300 reads pixel 450 at scale 1.5.
        auto at = [&](int x, int y) { return rgbAt(*bitmap, scaled(x, scale), scaled(y, scale)); };
        // The rounded corner is outside the shape; the background inside it.
        Gdiplus::Color corner;
        bitmap->GetPixel(0, 0, &corner);
        EXPECT_EQ(corner.GetA(), 0);
        EXPECT_EQ(at(8, 200), kBackground);
        EXPECT_EQ(at(300, 75), kAccent) << "the record tile";
        EXPECT_EQ(at(180, 150), kTile) << "the sound tile";
        // Entries are 64 apart: the first button is probed at 273 + 26, the second at 337 + 26.
        EXPECT_EQ(at(232, 273 + 26), 0x263957u) << "the first copy button";
        EXPECT_EQ(at(232, 337 + 26), kAccent) << "the hovered copy button";
        EXPECT_EQ(at(100, 525 + 40), kTile) << "the settings row";
    }
}

TEST_F(QuickPanelPaint, EmptyListAndStoppingTile) {
    QuickPanelView v = sample(0);
    v.panel.state = AppState::Stopping;
    v.hover = kQuickItemSettings;
    auto bitmap = renderQuickPanel(v, 1.0f);
    // Four entries make 588 and none makes 460. The settings row moves up by the same 128, from
    // 525 to 397.
    ASSERT_EQ(bitmap->GetHeight(), 460u);
    EXPECT_EQ(rgbAt(*bitmap, 300, 75), 0x838981u);
    EXPECT_EQ(rgbAt(*bitmap, 30, 370), kTile) << "the empty list's card";
    EXPECT_EQ(rgbAt(*bitmap, 100, 397 + 40), 0x353B39u) << "the lit settings row at 397";
}

}  // namespace
}  // namespace zelk
