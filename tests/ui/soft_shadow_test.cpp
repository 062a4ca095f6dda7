#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/soft_shadow.h"

namespace zelk {
namespace {

struct Canvas {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    std::uint32_t alpha(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x] >> 24;
    }
};

// An opaque card (colour 0x123456) of w × h with the shadow's margin round it.
Canvas cardWithShadow(int w, int h, const ShadowLook& look, float scale) {
    const int m = shadowMargin(look, scale);
    Canvas c{w + 2 * m, h + 2 * m, {}};
    c.pixels.assign(static_cast<std::size_t>(c.width) * c.height, 0);
    for (int y = m; y < m + h; ++y) {
        for (int x = m; x < m + w; ++x) {
            c.pixels[static_cast<std::size_t>(y) * c.width + x] = 0xFF123456;
        }
    }
    addSoftShadow(c.pixels, c.width, c.height, look, scale);
    return c;
}

TEST(SoftShadow, FadesRoundTheCardSitsBelowItAndLeavesTheCardAlone) {
    const ShadowLook look;
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const int m = shadowMargin(look, scale);
        EXPECT_GE(m, static_cast<int>(look.blurUnits * scale));
        const Canvas c = cardWithShadow(100, 40, look, scale);
        for (int y = m; y < m + 40; ++y) {
            for (int x = m; x < m + 100; ++x) {
                ASSERT_EQ(c.pixels[static_cast<std::size_t>(y) * c.width + x], 0xFF123456u);
            }
        }
        // Darkest next to the card, gone at the canvas' corners, never
        // darker than its opacity, and the colour channels stay black.
        const std::uint32_t nearBelow = c.alpha(m + 50, m + 40);
        EXPECT_GT(nearBelow, 30u);
        EXPECT_LE(nearBelow, static_cast<std::uint32_t>(look.opacity * 255 + 1));
        EXPECT_LE(c.alpha(0, 0), 2u);
        EXPECT_LE(c.alpha(c.width - 1, c.height - 1), 2u);
        EXPECT_EQ(c.pixels[static_cast<std::size_t>(m + 40) * c.width + m + 50] & 0xFFFFFF, 0u);
        // Fading: each pixel further down is lighter.
        for (int y = m + 41; y < c.height; ++y) {
            EXPECT_LE(c.alpha(m + 50, y), c.alpha(m + 50, y - 1)) << y;
        }
        // Below is darker than above (the offset); left and right alike.
        EXPECT_GT(c.alpha(m + 50, m + 40 + 2), c.alpha(m + 50, m - 3));
        for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(c.alpha(m - 4, y), c.alpha(m + 100 + 3, y)) << y;
        }
    }
}

TEST(SoftShadow, MismatchedSizesChangeNothing) {
    std::vector<std::uint32_t> pixels(10, 0xFF000000);
    addSoftShadow(pixels, 4, 4, ShadowLook{}, 1.0f);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(10, 0xFF000000));
}

}  // namespace
}  // namespace zelk
