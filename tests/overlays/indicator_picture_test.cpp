/*
 * Draws the indicator in memory and samples single pixels to check its shape, colours and
 * animation. Points are given in pill units from the centre, which lets the same coordinates serve
 * several sizes. Most colour checks use wide limits, since a sampled pixel may lie on a smoothed
 * edge; whole pictures are compared byte by byte only where a change, or its absence, is the
 * point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "overlays/indicator_picture.h"
#include "overlays/indicator_placement.h"

namespace zelk {
namespace {

// Blue comes first, in the order of the bytes in the picture.
struct Pixel {
    int b, g, r, a;
};

// The picture's pixel at a point given in pill units from the centre.
Pixel pixelAt(const std::vector<std::uint8_t>& pixels, const IndicatorLook& look, double x,
              double y) {
    // The height always counts as 30 units. In a picture 68 pixels high a unit is about 2.27
    // pixels, so x = 8.7 falls at 53.7, in column 53. The point has to lie inside the picture,
    // because the index is not checked.
    const double perUnit = look.height / 30.0;
    const int column = static_cast<int>(std::floor(x * perUnit + look.width / 2.0));
    const int row = static_cast<int>(std::floor(y * perUnit + look.height / 2.0));
    const std::uint8_t* p = &pixels[(std::size_t(row) * look.width + column) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Progress, bar phase and the hover flags keep their defaults; a test that needs others sets them
// afterwards.
IndicatorLook lookOf(IndicatorMode mode, std::int32_t islandScale, std::int32_t alpha) {
    const PixelSize size = indicatorSize(islandScale, 1.0);
    IndicatorLook look;
    look.width = size.width;
    look.height = size.height;
    look.mode = mode;
    look.alphaPercent = alpha;
    return look;
}

TEST(IndicatorPicture, PixelsArePremultipliedAndCornersClear) {
    for (const IndicatorMode mode : {IndicatorMode::Starting, IndicatorMode::Recording,
                                     IndicatorMode::Saving, IndicatorMode::Saved}) {
        for (const std::int32_t scale : {80, 100, 125}) {
            const IndicatorLook look = lookOf(mode, scale, 55);
            const std::vector<std::uint8_t> pixels = renderIndicator(look);
            ASSERT_EQ(pixels.size(), std::size_t(look.width) * look.height * 4);
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                // With premultiplied alpha no colour channel can exceed the alpha of its pixel.
                ASSERT_LE(pixels[i], pixels[i + 3]);
                ASSERT_LE(pixels[i + 1], pixels[i + 3]);
                ASSERT_LE(pixels[i + 2], pixels[i + 3]);
            }
            // Outside the capsule nothing at all.
            EXPECT_EQ(pixels[3], 0);
            // The fourth byte of a pixel is its alpha, so these checks read the top-left,
            // top-right and bottom-right corners.
            EXPECT_EQ(pixels[(look.width - 1) * 4 + 3], 0);
            EXPECT_EQ(pixels.back(), 0);
        }
    }
}

TEST(IndicatorPicture, BodyTakesIslandAlphaWhileTheRedDotStaysOpaque) {
    for (const std::int32_t alpha : {55, 95}) {
        IndicatorLook look = lookOf(IndicatorMode::Recording, 100, alpha);
        const std::vector<std::uint8_t> pixels = renderIndicator(look);
        // Body right of the bars, on the middle line.
        const Pixel body = pixelAt(pixels, look, 26, 4);
        // At 55 % the alpha should be near 140, at 95 % near 242.
        EXPECT_NEAR(body.a, alpha * 255 / 100.0, 2) << alpha;
        // The dot at the left end (S = 1 − 17 = −16).
        const Pixel dot = pixelAt(pixels, look, -16, 0);
        // The same limit for both opacities: the dot must not fade with the body.
        EXPECT_GE(dot.a, 250) << alpha;
        EXPECT_GE(dot.r, 245);
        EXPECT_NEAR(dot.g, 39, 6);
        EXPECT_NEAR(dot.b, 76, 6);
    }
}

TEST(IndicatorPicture, PillGrowsOutOfACircleWhileRecordingStarts) {
    IndicatorLook look = lookOf(IndicatorMode::Recording, 100, 95);
    look.progress = 0;
    const std::vector<std::uint8_t> circle = renderIndicator(look);
    // At 22 units the point is inside the full pill but outside the circle it grows from.
    EXPECT_EQ(pixelAt(circle, look, 22, 0).a, 0) << "beyond the circle";
    EXPECT_GT(pixelAt(circle, look, 0, 0).r, 200) << "the dot sits in the middle";
    look.progress = 1;
    const std::vector<std::uint8_t> pill = renderIndicator(look);
    EXPECT_GT(pixelAt(pill, look, 22, 0).a, 200);
    // Saving shrinks it back: at the end of the animation a circle again.
    look.mode = IndicatorMode::Saving;
    // Progress is still 1 here, and in this mode that means fully shrunk; with 0 the pill has its
    // full length again, the reverse of recording.
    const std::vector<std::uint8_t> saving = renderIndicator(look);
    EXPECT_EQ(pixelAt(saving, look, 22, 0).a, 0);
    look.progress = 0;
    EXPECT_GT(pixelAt(renderIndicator(look), look, 22, 0).a, 200);
}

TEST(IndicatorPicture, HoverTurnsTheDotIntoAStopSign) {
    IndicatorLook look = lookOf(IndicatorMode::Recording, 125, 95);
    const std::vector<std::uint8_t> dot = renderIndicator(look);
    look.stopSign = true;
    const std::vector<std::uint8_t> stop = renderIndicator(look);
    // The ring (radius 8 around S) is gone, the square fills out to its rounded corners.
    EXPECT_GT(pixelAt(dot, look, -16 + 8, 0).r, 200);
    // The point where the ring was now shows the dark body.
    EXPECT_LT(pixelAt(stop, look, -16 + 8, 0).r, 120);
    EXPECT_GT(pixelAt(stop, look, -16 + 1.6, 1.6).r, 200);
}

TEST(IndicatorPicture, BarsMoveWithThePhaseAndStayRightOfTheDot) {
    IndicatorLook look = lookOf(IndicatorMode::Recording, 100, 95);
    const int bytesPerRow = look.width * 4;
    // The column 3 units left of the centre, worked out as in pixelAt. Everything to its left
    // belongs to the dot and must not move.
    const int firstBarColumn =
        static_cast<int>(std::floor(-3 * look.height / 30.0 + look.width / 2.0));
    // Starts with the default phase, so the picture of phase 0 has to differ from that one too.
    std::vector<std::uint8_t> previous = renderIndicator(look);
    for (std::int32_t phase = 0; phase < 8; ++phase) {
        look.barPhase = phase;
        const std::vector<std::uint8_t> now = renderIndicator(look);
        bool changed = false;
        for (int row = 0; row < look.height; ++row) {
            for (int column = 0; column < look.width; ++column) {
                const std::size_t at = std::size_t(row) * bytesPerRow + column * 4;
                const bool same = std::equal(&now[at], &now[at] + 4, &previous[at]);
                // Left of the bars every pixel must stay equal; to the right one changed pixel in
                // the whole picture is enough.
                if (column < firstBarColumn) {
                    ASSERT_TRUE(same) << "phase " << phase << " changed the dot side";
                } else {
                    changed |= !same;
                }
            }
        }
        EXPECT_TRUE(changed) << "phase " << phase;
        previous = now;
    }
    // No bars before the pill has grown past 60 %.
    look.progress = 0.6;
    // The loop left look at phase 7. Pictures of phases 7 and 3 can be equal only if the bars are
    // not drawn at all.
    IndicatorLook early = look;
    early.barPhase = 3;
    EXPECT_EQ(renderIndicator(look), renderIndicator(early));
}

TEST(IndicatorPicture, CheckMarkDrawsItselfDuringTheAnimation) {
    IndicatorLook look = lookOf(IndicatorMode::Saved, 125, 95);
    look.progress = 0.2;
    const std::vector<std::uint8_t> first = renderIndicator(look);
    look.progress = 1;
    const std::vector<std::uint8_t> done = renderIndicator(look);
    // The long stroke's far end (7, −5.3) only at the end.
    EXPECT_LT(pixelAt(first, look, 6.5, -4.8).g, 120);
    // The same point is dark at 0.2 and bright at 1, so the stroke is drawn gradually and not
    // shown at once.
    EXPECT_GT(pixelAt(done, look, 6.5, -4.8).g, 230);
    // The corner (−2, 4.7) is reached by the short stroke at x = 1/3.
    look.progress = 0.34;
    // Just past one third, so the short stroke has already arrived at the corner.
    EXPECT_GT(pixelAt(renderIndicator(look), look, -2.2, 4.5).g, 230);
}

TEST(IndicatorPicture, GameButtonIsAGreenRingAroundADotThatGrowsOnHover) {
    IndicatorLook look;
    // pixelAt still splits the height into 30, so its units are slightly larger than the button's
    // own 34: −14.8 lands in the first row and column.
    look.width = look.height = 68;  // 34 units at a UI scale of 2
    look.mode = IndicatorMode::Saved;
    look.gameButton = true;
    const std::vector<std::uint8_t> plain = renderIndicator(look);
    look.hover = true;
    const std::vector<std::uint8_t> hovered = renderIndicator(look);

    // Slightly off zero, yet still in column and row 34, next to the exact middle.
    const Pixel centre = pixelAt(plain, look, 0.2, 0.2);
    EXPECT_EQ(centre.a, 255);
    EXPECT_EQ(centre.g, 255);
    EXPECT_NEAR(centre.r, 44, 2);
    // The ring at 8.7 units, the gap between ring and dot dark.
    EXPECT_GT(pixelAt(plain, look, 8.7, 0).g, 200);
    EXPECT_LT(pixelAt(plain, look, 6.8, 0).g, 120);
    // A circle: no straight part, the square's corners clear.
    EXPECT_EQ(pixelAt(plain, look, -14.8, -14.8).a, 0);
    EXPECT_GT(pixelAt(plain, look, 0, 13.5).a, 0);
    // Hover grows the dot from 4.65 to 5.8 units.
    EXPECT_LT(pixelAt(plain, look, 5.3, 0).g, 150);
    // 5.3 lies between the two radii, outside the plain dot and inside the grown one.
    EXPECT_GT(pixelAt(hovered, look, 5.3, 0).g, 220);
}

TEST(IndicatorPicture, BarPhaseFromTheTickCount) {
    // A phase lasts 100 ms and there are eight, so 799 is still phase 7 and 800 starts over.
    EXPECT_EQ(indicatorBarPhase(0), 0);
    EXPECT_EQ(indicatorBarPhase(99), 0);
    EXPECT_EQ(indicatorBarPhase(100), 1);
    EXPECT_EQ(indicatorBarPhase(799), 7);
    EXPECT_EQ(indicatorBarPhase(800), 0);
    // Dividing by 100 gives 2^32 + 2, and 2^32 is a multiple of 8, so 2 remains.
    EXPECT_EQ(indicatorBarPhase(0x100000000ull * 100 + 250), 2);
}

}  // namespace
}  // namespace zelk
