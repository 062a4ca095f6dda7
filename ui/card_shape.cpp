/*
 * Derives pixel coverage from the signed distance to a rounded border; the membership test and the
 * pixel cutter share that one formula, so both put the card's edge at the same place.
 */
#include "ui/card_shape.h"

#include <algorithm>
#include <cmath>

namespace zelk {

float roundedRectCoverage(float x, float y, float w, float h, float r) {
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    // How far the point lies beyond the corner centres: with w = 100 and r = 10, x = 97 gives 47 -
    // 40 = 7, while a negative value means the point lies between those centres.
    const float qx = std::abs(x - w / 2) - (w / 2 - r);
    const float qy = std::abs(y - h / 2) - (h / 2 - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    const float distance = outside + std::min(std::max(qx, qy), 0.0f) - r;
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

bool onRoundedCard(int x, int y, int w, int h, float r) {
    return roundedRectCoverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                               static_cast<float>(w), static_cast<float>(h), r) >= 0.5f;
}

void cutToRoundedCard(std::vector<std::uint32_t>& pixels, int width, int height, int left, int top,
                      int w, int h, float r) {
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t& pixel = pixels[static_cast<std::size_t>(y) * width + x];
            const float cover = roundedRectCoverage(
                static_cast<float>(x - left) + 0.5f, static_cast<float>(y - top) + 0.5f,
                static_cast<float>(w), static_cast<float>(h), r);
            if (cover >= 1.0f) {
                continue;
            }
            // Premultiplied colours must shrink together with alpha, so all four bytes take the
            // same factor: 200 at coverage 0.5 becomes 100.
            std::uint32_t scaledPixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const auto channel = static_cast<float>((pixel >> shift) & 0xFF);
                scaledPixel |= static_cast<std::uint32_t>(std::lround(channel * cover)) << shift;
            }
            pixel = scaledPixel;
        }
    }
}

}  // namespace zelk
