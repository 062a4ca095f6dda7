#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/card_shape.h"

namespace zelk {
namespace {

TEST(CardShape, CoverageInsideOnTheEdgeAndInTheCorner) {
    const struct {
        float x, y, want;
    } cases[] = {
        {50, 20, 1.0f},                            // inside
        {0.5f, 20, 1.0f},                          // the first column of a straight edge is whole
        {-0.5f, 20, 0.0f},                         // outside it
        {0.0f, 20, 0.5f},                          // a pixel centred on the border is half covered
        {0.5f, 0.5f, 0.0f},                        // the square corner is cut away by the radius
        {10, 10, 1.0f},                            // the corner arc's centre
        {10 - 7.0710678f, 10 - 7.0710678f, 0.5f},  // on the arc at 45°
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(roundedRectCoverage(c.x, c.y, 100, 40, 10), c.want, 1e-3) << c.x << "," << c.y;
    }
    // A radius larger than half the height makes a pill.
    EXPECT_NEAR(roundedRectCoverage(20, 0.0f, 100, 40, 99), 0.5f, 1e-3);
    EXPECT_NEAR(roundedRectCoverage(0.0f, 20, 100, 40, 99), 0.5f, 1e-3);
}

// Pixels on a pill of 280 × 32 (the replay bar) and on a card of 396 × 460
// with corners of 12.5 (the quick panel): the shadow round them and the cut
// corners are off the card.
TEST(CardShape, PixelsOnTheCard) {
    const struct {
        int x, y, w, h;
        float r;
        bool on;
    } cases[] = {
        {140, 16, 280, 32, 16, true},    // the pill's middle
        {0, 16, 280, 32, 16, true},      // its left end, on the axis
        {279, 16, 280, 32, 16, true},    // its right end
        {-1, 16, 280, 32, 16, false},    // the shadow left of it
        {140, 32, 280, 32, 16, false},   // the shadow under it
        {140, -1, 280, 32, 16, false},   // above it
        {0, 0, 280, 32, 16, false},      // the square corner the round end cuts away
        {4, 4, 280, 32, 16, false},      // still outside the arc
        {6, 6, 280, 32, 16, true},       // inside it
        {0, 0, 396, 460, 12.5f, false},  // the quick panel's cut corner
        {2, 2, 396, 460, 12.5f, false},     {4, 4, 396, 460, 12.5f, true},
        {395, 459, 396, 460, 12.5f, false}, {395, 230, 396, 460, 12.5f, true},
        {396, 230, 396, 460, 12.5f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(onRoundedCard(c.x, c.y, c.w, c.h, c.r), c.on)
            << c.x << "," << c.y << " on " << c.w << " × " << c.h;
    }
}

TEST(CardShape, CutScalesEveryChannelAndClearsOutside) {
    const int width = 30;
    const int height = 20;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFF804020);
    cutToRoundedCard(pixels, width, height, 5, 5, 20, 10, 5);
    EXPECT_EQ(pixels[0], 0u);                         // outside the card
    EXPECT_EQ(pixels[10 * width + 15], 0xFF804020u);  // inside
    const std::uint32_t corner = pixels[6 * width + 6];
    const std::uint32_t alpha = corner >> 24;
    EXPECT_GT(alpha, 0u);
    EXPECT_LT(alpha, 255u);
    // Premultiplied: no channel above its alpha's share.
    EXPECT_LE((corner >> 16) & 0xFF, alpha);
    EXPECT_NEAR(static_cast<double>((corner >> 16) & 0xFF), 0x80 * alpha / 255.0, 1.0);
}

}  // namespace
}  // namespace zelk
