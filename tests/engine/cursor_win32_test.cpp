/*
 * Checks how the Windows pointer is drawn into a captured frame. The fixture feeds the overlay a
 * made-up CURSORINFO in place of the system's, draws onto a white surface and reads the pixels
 * back, so whatever is no longer white was drawn by the overlay. The tests cover scaling, the
 * hotspot, monochrome cursors, the cases that draw nothing, and the cached copy of a cursor.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "engine/capture/capture_gdi_win32.h"
#include "engine/capture/cursor_win32.h"
#include "tests/engine/pattern_window_win32.h"

namespace zelk {
namespace {

using test::rgbAt;

// A cursor of one colour (a colour bitmap and an all-opaque mask), or a
// monochrome one whose AND and XOR masks (both zero: black) are stacked.
HCURSOR makeCursor(int width, int height, int hotspotX, int hotspotY, bool colour) {
    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(hotspotX);
    info.yHotspot = static_cast<DWORD>(hotspotY);
    // Sized for the stacked monochrome masks: 32 × 64 bits make 256 bytes. The colour cursor's
    // mask needs just the first half. Rows of a 1-bit bitmap are padded to 16 bits, so the width
    // has to be a multiple of 16.
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * height * 2 / 8, 0);
    if (colour) {
        // Opaque green: the bytes in memory are blue 00, green FF, red 00, alpha FF, which the
        // tests read back as 0x00FF00.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFF00FF00);
        info.hbmColor = CreateBitmap(width, height, 1, 32, pixels.data());
        info.hbmMask = CreateBitmap(width, height, 1, 1, zeros.data());
    } else {
        info.hbmMask = CreateBitmap(width, height * 2, 1, 1, zeros.data());
    }
    HCURSOR cursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmaps, so they still belong to this function and are freed
    // here; the caller destroys the cursor.
    if (info.hbmColor) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return cursor;
}

// A 128 × 128 monitor at (1000, 0) drawn into a 64 × 64 frame: scale 0.5.
class CursorTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }

    void clear() {
        FrameBuffer frame = surface_.frame();
        std::memset(frame.bits, 0xFF, frame.byteSize());
    }

    // Takes screen coordinates of the hotspot. The frame is not cleared first, so drawings add up
    // until clear() is called. The flush comes last because GDI may hold drawing calls back, and
    // the tests read the bits directly.
    void draw(HCURSOR cursor, int x, int y, DWORD flags = CURSOR_SHOWING) {
        pointer_ = {};
        pointer_.cbSize = sizeof(pointer_);
        pointer_.flags = flags;
        pointer_.hCursor = cursor;
        pointer_.ptScreenPos = {x, y};
        overlay_.draw(source_, {0, 0, 64, 64});
        surface_.flush();
    }

    std::uint32_t at(int x, int y) { return rgbAt(surface_.frame().row(y) + x * 3); }

    int changedPixels() {
        int changed = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                changed += at(x, y) != 0xFFFFFFu;
            }
        }
        return changed;
    }

    // The box of changed pixels: left, top, right, bottom (exclusive).
    RECT changedBox() {
        // Starts inside out, so the first changed pixel sets all four edges; a blank frame leaves
        // left at 64 and right at 0.
        RECT box{64, 64, 0, 0};
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (at(x, y) != 0xFFFFFFu) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }

    // Declared ahead of the overlay, which is built from the surface and whose callback reads
    // pointer_: members are initialised in the order of declaration.
    GdiSurface surface_{{64, 64}};
    CURSORINFO pointer_{};
    int queries_ = 0;
    Win32CursorOverlay overlay_{surface_, [this](CURSORINFO& info) {
                                    ++queries_;
                                    // The caller must fill in cbSize before asking for the
                                    // pointer; the structure takes 24 bytes in a 64-bit build.
                                    EXPECT_EQ(info.cbSize, 24u);
                                    info = pointer_;
                                    return true;
                                }};
    const Rect source_{1000, 0, 1128, 128};
};

TEST_F(CursorTest, HalfScaleDrawsHalfSizeWithTheHotspotAtHalfDistance) {
    HCURSOR cursor = makeCursor(32, 32, 8, 4, true);
    ASSERT_TRUE(cursor);
    // Hotspot at (1040, 20): the image's corner is (32, 16) source pixels in.
    draw(cursor, 1040, 20);
    const RECT box = changedBox();
    // The corner (32, 16) halves to (16, 8), and the 32 × 32 image to 16 × 16, which ends at (32,
    // 24).
    EXPECT_EQ(box.left, 16);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.right, 32);
    EXPECT_EQ(box.bottom, 24);
    EXPECT_EQ(at(20, 12), 0x00FF00u);
    DestroyCursor(cursor);
}

TEST_F(CursorTest, MonochromeCursorIsHalfItsMaskHigh) {
    HCURSOR cursor = makeCursor(32, 32, 0, 0, false);
    ASSERT_TRUE(cursor);
    draw(cursor, 1000, 0);
    const RECT box = changedBox();
    EXPECT_EQ(box.right - box.left, 16);
    // The mask bitmap is 64 rows high, but 32 of them are the XOR half: 32 / 2 = 16 rows in the
    // frame, not 32.
    EXPECT_EQ(box.bottom - box.top, 16);
    EXPECT_EQ(at(8, 8), 0u);
    DestroyCursor(cursor);
}

TEST_F(CursorTest, HiddenSuppressedOrElsewhereDrawsNothing) {
    HCURSOR cursor = makeCursor(32, 32, 0, 0, true);
    draw(cursor, 1040, 20, 0);
    draw(cursor, 1040, 20, CURSOR_SHOWING | CURSOR_SUPPRESSED);
    draw(cursor, 1040, 20, CURSOR_SUPPRESSED);
    draw(cursor, 500, 20);   // another monitor
    draw(cursor, 1128, 20);  // just right of this one
    draw(nullptr, 1040, 20);
    // One count covers the six calls above, since nothing clears the frame between them.
    EXPECT_EQ(changedPixels(), 0);
    DestroyCursor(cursor);
}

TEST_F(CursorTest, TheCopyIsCachedPerHandle) {
    HCURSOR cursor = makeCursor(32, 32, 0, 0, true);
    draw(cursor, 1000, 0);
    // The private copy keeps drawing after the original is gone; without
    // the cache the dead handle would end up as the arrow.
    DestroyCursor(cursor);
    // Wipes the first drawing, whose left edge at 0 would otherwise hide where the second one
    // lands: (1064 - 1000) / 2 = 32.
    clear();
    draw(cursor, 1064, 64);
    EXPECT_EQ(changedBox().left, 32);
    EXPECT_EQ(at(40, 40), 0x00FF00u);

    // A reset forgets the copy.
    overlay_.reset();
    clear();
    draw(cursor, 1000, 0);
    // The handle is dead by now, so the green image cannot be fetched again; whether something
    // else is drawn in its place is left open.
    EXPECT_NE(at(2, 2), 0x00FF00u);
}

TEST_F(CursorTest, AnUnusableCursorIsShownAsTheArrow) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    if (!arrow) {
        GTEST_SKIP() << "no standard arrow on this system";
    }
    draw(reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0xDEAD0)), 1064, 64);
    EXPECT_GT(changedPixels(), 0);
    // The position maps to column 32; two pixels of slack allow for an arrow whose hotspot is not
    // in its first column.
    EXPECT_EQ(changedBox().left >= 30, true);
}

}  // namespace
}  // namespace zelk
