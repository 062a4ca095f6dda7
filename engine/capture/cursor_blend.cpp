/*
 * Draws a premultiplied pointer image over a frame, or a band of its rows, by walking the visible
 * part of the placed rectangle and looking up an image pixel for each target pixel.
 */
#include "engine/capture/cursor_blend.h"

#include <algorithm>

namespace zelk {

void blendCursor(const CursorImage& image, const FrameBuffer& frame, const Placement& placed,
                 std::int32_t firstRow) {
    if (image.width <= 0 || image.height <= 0 || placed.width <= 0 || placed.height <= 0) {
        return;
    }
    const std::int32_t bytes = frame.bytesPerPixel();
    // The limits count rows of the placed pointer: at y 90 and 32 high, over a band of two rows
    // from 100, top is 10 and bottom min(32, 12) = 12.
    const std::int32_t top = std::max(0, firstRow - placed.y);
    const std::int32_t bottom = std::min(placed.height, firstRow + frame.height - placed.y);
    const std::int32_t left = std::max(0, -placed.x);
    const std::int32_t right = std::min(placed.width, frame.width - placed.x);
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::int64_t sourceY = static_cast<std::int64_t>(y) * image.height / placed.height;
        const std::uint32_t* in = image.pixels.data() + sourceY * image.width;
        std::uint8_t* out = frame.row(placed.y + y - firstRow);
        for (std::int32_t x = left; x < right; ++x) {
            const std::uint32_t pixel =
                in[static_cast<std::int64_t>(x) * image.width / placed.width];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0) {
                continue;
            }
            std::uint8_t* target = out + static_cast<std::ptrdiff_t>(placed.x + x) * bytes;
            const std::uint32_t keep = 255 - alpha;
            for (int c = 0; c < 3; ++c) {
                // Premultiplied: colour + background × (1 − alpha).
                const std::uint32_t colour = (pixel >> (8 * c)) & 0xFF;
                // Adding 127 rounds the division. Colour 100 with alpha 128 over 200 gives 100 +
                // (200 × 127 + 127) / 255 = 200; the cap holds colours larger than their alpha
                // allows.
                target[c] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, colour + (target[c] * keep + 127) / 255));
            }
        }
    }
}

}  // namespace zelk
