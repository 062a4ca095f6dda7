/*
 * Turns the alpha of a finished card image into a shadow laid behind it. The alpha is copied into
 * a float plane shifted down by the offset, blurred there by three row-and-column box passes, then
 * added to the pixels wherever they are not opaque. Both public functions take the blur radius
 * from the same helper, so the margin a caller reserves matches the spread drawn later. Run it
 * once per image: a second run would treat the first shadow as part of the card.
 */
#include "ui/soft_shadow.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// With blurUnits 12 and scale 1.25 this is 15 / 3 = 5 pixels. The floor of 1 keeps some blur at
// tiny scales.
int boxRadius(const ShadowLook& look, float scale) {
    // Three passes of a box of radius r spread as far as 3r.
    return std::max(1, static_cast<int>(std::lround(look.blurUnits * scale / 3)));
}

// One box pass along rows (step 1) or columns (step width) of a plane.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int width, int height,
             int radius, bool alongRows) {
    // in and out must be different buffers: the running sum still reads values behind the one just
    // written.
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const std::size_t step = alongRows ? 1 : static_cast<std::size_t>(width);
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const std::size_t base =
            alongRows ? static_cast<std::size_t>(line) * static_cast<std::size_t>(width)
                      : static_cast<std::size_t>(line);
        // Beyond the edges counts as clear, so the shadow fades towards the border instead of
        // repeating its last pixel.
        const auto at = [&](int i) {
            return i < 0 || i >= length ? 0.0f : in[base + static_cast<std::size_t>(i) * step];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            out[base + static_cast<std::size_t>(i) * step] = sum * norm;
            // Slides the window by one: with radius 4, going from i = 0 to 1 adds element 5 and
            // drops element -4. The cost per pixel therefore doesn't depend on the radius.
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

}  // namespace

int shadowMargin(const ShadowLook& look, float scale) {
    // The default look at scale 1 gives 3 * 4 + 4 = 16 pixels. The offset is rounded up here, so
    // it covers the rounded offset used for drawing.
    return 3 * boxRadius(look, scale) + static_cast<int>(std::ceil(look.offsetUnits * scale));
}

void addSoftShadow(std::vector<std::uint32_t>& pixels, int width, int height,
                   const ShadowLook& look, float scale) {
    // A size mismatch leaves the image untouched, since the loops below index by width and height
    // alone.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return;
    }
    const std::size_t count = pixels.size();
    const int offset = static_cast<int>(std::lround(look.offsetUnits * scale));
    std::vector<float> plane(count, 0.0f);
    for (int y = 0; y < height; ++y) {
        // Row y takes its coverage from offset rows higher. Rows pushed past the bottom are lost,
        // which is why the card needs its margin.
        const int from = y - offset;
        if (from < 0 || from >= height) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            plane[static_cast<std::size_t>(y) * width + x] =
                static_cast<float>(pixels[static_cast<std::size_t>(from) * width + x] >> 24);
        }
    }
    std::vector<float> scratch(count, 0.0f);
    const int radius = boxRadius(look, scale);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, scratch, width, height, radius, true);
        boxPass(scratch, plane, width, height, radius, false);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 255) {
            continue;
        }
        // Black in premultiplied form is alpha alone: the colour channels
        // of the card stay, its alpha gains the shadow's where it is clear.
        const float shadow = std::clamp(plane[i] * look.opacity, 0.0f, 255.0f);
        // Source-over with the card on top: alpha 100 and shadow 51 give 100 + 51 * 155 / 255 =
        // 131.
        const float combined =
            static_cast<float>(alpha) + shadow * (255.0f - static_cast<float>(alpha)) / 255.0f;
        const auto a = static_cast<std::uint32_t>(std::lround(std::min(combined, 255.0f)));
        pixels[i] = (a << 24) | (pixel & 0xFFFFFF);
    }
}

}  // namespace zelk
