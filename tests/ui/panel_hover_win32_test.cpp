#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/window_picture_win32.h"
#include "tests/ui/gdiplus_test_win32.h"
#include "ui/draw_win32.h"
#include "ui/panel_render_win32.h"

namespace zelk {
namespace {

class PanelHover : public test::GdiplusTest {};

PanelView idleView(bool dark) {
    PanelView v;
    v.dark = dark;
    v.monitorLabel = L"Основной  ·  1920 × 1080";
    v.recordingsFolder = L"C:\\Users\\Анна\\Videos\\Зелк";
    v.startKeyName = v.stopKeyName = L"\\";
    v.startRegistered = v.stopRegistered = true;
    v.quickKeyLabel = L"Ctrl + Alt + Z";
    v.haveSavedRecording = true;
    return v;
}

// Pixels that differ inside and outside a rectangle of two same-sized pictures.
struct Difference {
    int inside = 0;
    int outside = 0;
};

Difference compare(const test::WindowPicture& a, const test::WindowPicture& b, const RECT& area) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                (PtInRect(&area, POINT{x, y}) ? d.inside : d.outside) += 1;
            }
        }
    }
    return d;
}

// Every clickable button of the panel looks different under the pointer,
// and nothing outside it changes.
TEST_F(PanelHover, EachButtonChangesOnlyItsOwnPixels) {
    for (bool dark : {false, true}) {
        const PanelView plainView = idleView(dark);
        const test::WindowPicture plain =
            test::pictureOf(*renderPanel(plainView, nullptr, 1.0f, PanelButton::None));
        const RecordRow row = recordRow(plainView);
        for (ButtonPlace place : panelButtons()) {
            if (place.id == PanelButton::Record) {
                place = row.record;
            } else if (place.id == PanelButton::Game) {
                place = row.game;
            }
            SCOPED_TRACE((dark ? "dark id " : "light id ") + std::to_string(controlId(place.id)));
            PanelView hovered = plainView;
            hovered.hover = place.id;
            const test::WindowPicture lit =
                test::pictureOf(*renderPanel(hovered, nullptr, 1.0f, PanelButton::None));
            const RECT area{place.x, place.y, place.x + place.width, place.y + place.height};
            const Difference d = compare(plain, lit, area);
            EXPECT_GT(d.inside, 20);
            EXPECT_EQ(d.outside, 0);
            if (place.id == PanelButton::Gallery || place.id == PanelButton::Record) {
                test::savePicture(lit, L"panel-hover-" + std::to_wstring(controlId(place.id)) +
                                           (dark ? L"-dark" : L"-light"));
            }
        }
    }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// The header card's rounded corners are smooth: along the arc of its
// top-left corner lie pixels that blend the dark card and the light
// background; a clipped corner has none.
TEST_F(PanelHover, HeaderCornersAreSmoothNotClipped) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const test::WindowPicture panel =
            test::pictureOf(*renderPanel(idleView(false), nullptr, scale, PanelButton::None));
        int blended = 0;
        for (int y = static_cast<int>(16 * scale); y < static_cast<int>(36 * scale); ++y) {
            for (int x = static_cast<int>(20 * scale); x < static_cast<int>(40 * scale); ++x) {
                const std::uint32_t red = panel.at(x, y) >> 16;
                blended += red > 40 && red < 190 ? 1 : 0;
            }
        }
        EXPECT_GE(blended, static_cast<int>(12 * scale));
        // The square corner itself shows the light background.
        EXPECT_GT(panel.at(static_cast<int>(20 * scale), static_cast<int>(16 * scale)) >> 16, 200u);
    }
}

}  // namespace
}  // namespace zelk
