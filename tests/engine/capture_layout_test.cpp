/*
 * Checks the arithmetic that places a picture, its mask and the mouse pointer in an output frame,
 * without a screen or a window. Rounded multiplication and division comes first, then the
 * letterbox placement. The mask and pointer tests take such a placement as input, so an offset or
 * scale in it must show up in their results too. Expected values are literals, worked out from the
 * source size and the frame size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/frame_buffer.h"
#include "base/mul_div.h"
#include "engine/capture/cursor_scale.h"
#include "engine/capture/letterbox.h"
#include "engine/capture/mask.h"

namespace zelk {
namespace {

TEST(MulDivTest, RoundsHalfAwayFromZeroLikeWin32) {
    // 480 × 1280 / 2560 is exactly 240; the next cases, at ±1.5, show that halves move away from
    // zero whichever operand carries the sign.
    EXPECT_EQ(mulDiv(480, 1280, 2560), 240);
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(3, -1, 2), -2);
    EXPECT_EQ(mulDiv(-3, -1, -2), -2);
    EXPECT_EQ(mulDiv(5, 2, 3), 3);
    EXPECT_EQ(mulDiv(-5, 2, 3), -3);
    EXPECT_EQ(mulDiv(1, 1, 3), 0);
    // A zero divisor and a quotient beyond 32 bits both give -1, which a caller cannot tell from a
    // real result of -1.
    EXPECT_EQ(mulDiv(7, 5, 0), -1);
    EXPECT_EQ(mulDiv(INT32_MAX, 4, 2), -1);
    // The product needs 64 bits although the quotient fits into 32, so the multiplication must be
    // done in the wider type.
    EXPECT_EQ(mulDiv(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);
}

// A source size and a frame, with the expected place of the picture as x, y, width and height
// within that frame.
struct LetterboxCase {
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    OutputSize frame;
    Placement expected;
};

class LetterboxTest : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTest, CentresTheMonitorsShape) {
    const LetterboxCase& c = GetParam();
    EXPECT_EQ(letterbox(c.sourceWidth, c.sourceHeight, c.frame), c.expected);
}

// For 3440 × 1440 the width is the limit: 1280 × 1440 / 3440 ≈ 536 rows, and (720 - 536) / 2 = 92
// above. An odd remainder rounds down: (1280 - 405) / 2 gives 437. For the sliver, 720 / 5000
// would round to 0, so the width is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LetterboxTest,
    ::testing::Values(
        // 1920 × 1080 → 1280 × 1024 with a 1280 × 720 frame: bars left and right.
        LetterboxCase{1280, 1024, {1280, 720}, {190, 0, 900, 720}},
        LetterboxCase{1920, 1080, {1280, 720}, {0, 0, 1280, 720}},
        LetterboxCase{2560, 1440, {1280, 720}, {0, 0, 1280, 720}},
        // Wider than the frame: bars above and below.
        LetterboxCase{3440, 1440, {1280, 720}, {0, 92, 1280, 536}},
        LetterboxCase{1080, 1920, {1280, 720}, {437, 0, 405, 720}},
        // A smaller monitor is enlarged to fill the unchanged frame.
        LetterboxCase{640, 480, {1280, 720}, {160, 0, 960, 720}},
        // A sliver still gets one pixel.
        LetterboxCase{1, 5000, {1280, 720}, {639, 0, 1, 720}}));

// In the letterboxed case 480 × 900 / 1280 = 337.5 rounds to 338 and 360 × 720 / 1024 to 253. The
// corner is then 190 + 900 - 338 = 752 and 720 - 253 = 467.
TEST(MaskTest, CoversTheBottomRightCornerScaledLikeThePicture) {
    // 2560 × 1440 into 1280 × 720: 480 × 360 source pixels are 240 × 180.
    EXPECT_EQ(maskArea({0, 0, 1280, 720}, 2560, 1440), (Placement{1040, 540, 240, 180}));
    // Unscaled.
    EXPECT_EQ(maskArea({0, 0, 1920, 1080}, 1920, 1080), (Placement{1440, 720, 480, 360}));
    // Letterboxed: the corner of the picture, not of the frame.
    EXPECT_EQ(maskArea({190, 0, 900, 720}, 1280, 1024), (Placement{752, 467, 338, 253}));
    // A monitor smaller than the mask is covered entirely.
    EXPECT_EQ(maskArea({0, 0, 400, 300}, 400, 300), (Placement{0, 0, 400, 300}));
}

TEST(MaskTest, FillBlackTouchesOnlyTheAreaAndStaysInsideTheFrame) {
    FrameStorage storage(8, 4);
    FrameBuffer frame = storage.view();
    std::fill(frame.bits, frame.bits + frame.byteSize(), 0xFF);
    // The area would end at (11, 7); clipped to 8 × 4, only columns 6 and 7 of rows 2 and 3
    // remain.
    fillBlack(frame, {6, 2, 5, 5});  // runs past the right and bottom edges
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 6 && y >= 2;
            const std::uint8_t* pixel = frame.row(y) + x * 3;
            // The first and last byte of a pixel are compared, so a fill that starts or stops one
            // byte off is noticed.
            EXPECT_EQ(pixel[0], inside ? 0 : 0xFF) << x << "," << y;
            EXPECT_EQ(pixel[2], inside ? 0 : 0xFF) << x << "," << y;
        }
    }
    // This area ends at -5, wholly outside, and must clip to nothing instead of writing in front
    // of the buffer.
    fillBlack(frame, {-10, -10, 5, 5});
    EXPECT_EQ(frame.row(0)[0], 0xFF);
}

struct DrawableCase {
    std::uint32_t flags;
    std::int32_t x;
    std::int32_t y;
    bool expected;
};

class CursorDrawableTest : public ::testing::TestWithParam<DrawableCase> {};

TEST_P(CursorDrawableTest, OnlyShownPointersOnTheMonitor) {
    const DrawableCase& c = GetParam();
    // The monitor rectangle is half-open: x runs from 1920 to 3199 and y from 0 to 1023.
    EXPECT_EQ(cursorDrawable(c.flags, c.x, c.y, {1920, 0, 3200, 1024}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorDrawableTest,
                         ::testing::Values(DrawableCase{kCursorShowing, 2000, 10, true},
                                           DrawableCase{0, 2000, 10, false},
                                           // Suppressed by touch or pen input.
                                           DrawableCase{kCursorShowing | kCursorSuppressed, 2000,
                                                        10, false},
                                           DrawableCase{kCursorSuppressed, 2000, 10, false},
                                           // Other monitors; right and bottom edges are outside.
                                           DrawableCase{kCursorShowing, 100, 10, false},
                                           DrawableCase{kCursorShowing, 3200, 10, false},
                                           DrawableCase{kCursorShowing, 1920, 1024, false},
                                           DrawableCase{kCursorShowing, 1920, 1023, true}));

TEST(CursorScaleTest, MonochromeCursorShowsHalfItsMask) {
    // Without a colour bitmap, Windows stacks the AND mask and the XOR mask in one bitmap, so the
    // image is half as high as its 64 rows.
    const CursorSize mono = cursorImageSize(32, 64, false);
    EXPECT_EQ(mono.width, 32);
    EXPECT_EQ(mono.height, 32);
    const CursorSize colour = cursorImageSize(32, 32, true);
    EXPECT_EQ(colour.width, 32);
    EXPECT_EQ(colour.height, 32);
}

TEST(CursorScaleTest, HalfScaleHalvesSizeAndDistanceFromTheCorner) {
    // Monitor at (1920, 0), 2560 × 1440, into a 1280 × 720 frame; pointer at
    // (2020, 60) with hotspot (4, 2).
    const Placement placed =
        cursorPlacement(2020, 60, 4, 2, {32, 32}, {1920, 0, 4480, 1440}, {0, 0, 1280, 720});
    // The hotspot is taken off before scaling: (2020 - 4 - 1920) / 2 = 48 and (60 - 2) / 2 = 29.
    EXPECT_EQ(placed, (Placement{48, 29, 16, 16}));
}

TEST(CursorScaleTest, FollowsTheLetterboxAndKeepsAtLeastOnePixel) {
    const Placement placed =
        cursorPlacement(640, 512, 0, 0, {1, 1}, {0, 0, 1280, 1024}, {190, 0, 900, 720});
    // 640 × 900 / 1280 = 450 is added to the left bar of 190; the height has no bar, so 512 × 720
    // / 1024 = 360 stands alone.
    EXPECT_EQ(placed.x, 190 + 450);
    EXPECT_EQ(placed.y, 360);
    EXPECT_EQ(placed.width, 1);
    EXPECT_EQ(placed.height, 1);
}

TEST(CursorScaleTest, HotspotLeftOfTheEdgeGoesOutsideTheFrame) {
    const Placement placed =
        cursorPlacement(1, 1, 10, 10, {32, 32}, {0, 0, 1920, 1080}, {0, 0, 1280, 720});
    // (1 - 10) × 2/3 = -6: the position stays negative, so the visible part of the pointer keeps
    // its place.
    EXPECT_EQ(placed.x, -6);
    EXPECT_EQ(placed.y, -6);
}

}  // namespace
}  // namespace zelk
