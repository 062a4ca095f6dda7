/*
 * Places the mask within the scaled picture and blacks rectangles in a frame buffer.
 */
#include "engine/capture/mask.h"

#include <algorithm>
#include <cstring>

#include "base/mul_div.h"

namespace zelk {

Placement maskArea(const Placement& dest, std::int32_t sourceWidth, std::int32_t sourceHeight) {
    // For 1920 × 1080 shown at 1280 × 720 the mask is 320 × 240. The minimum matters on monitors
    // under 480 wide, where it covers the full width.
    const std::int32_t width = std::min(dest.width, mulDiv(480, dest.width, sourceWidth));
    const std::int32_t height = std::min(dest.height, mulDiv(360, dest.height, sourceHeight));
    return {dest.x + dest.width - width, dest.y + dest.height - height, width, height};
}

void fillBlack(const FrameBuffer& frame, const Placement& area, std::int32_t firstRow) {
    const std::int32_t left = std::max(area.x, 0);
    // Clipping is done in picture rows: with firstRow 200, 100 frame rows and an area over rows
    // 250 to 400, rows 250 to 299 remain and land in frame rows 50 to 99.
    const std::int32_t top = std::max(area.y, firstRow);
    const std::int32_t right = std::min(area.x + area.width, frame.width);
    const std::int32_t bottom = std::min(area.y + area.height, firstRow + frame.height);
    if (left >= right || top >= bottom) {
        return;
    }
    const std::int32_t bytes = frame.bytesPerPixel();
    for (std::int32_t y = top; y < bottom; ++y) {
        std::memset(frame.row(y - firstRow) + left * bytes, 0,
                    static_cast<std::size_t>(right - left) * bytes);
    }
}

}  // namespace zelk
