/*
 * Derives an even frame size from a monitor's rectangle with one scale for both sides, so the
 * shape is kept up to rounding.
 */
#include "engine/capture/output_size.h"

#include <algorithm>

namespace zelk {

namespace {

std::int32_t evenSide(std::int32_t side, double scale) {
    // Rounds to nearest, then clears the lowest bit: 1365 becomes 1364.
    const auto scaled = static_cast<std::int32_t>(side * scale + 0.5) & ~1;
    return scaled < 2 ? 2 : scaled;
}

}  // namespace

OutputSize fitOutputSize(const Rect& monitor, std::int32_t shortSide, std::int32_t longSide) {
    const std::int32_t width = monitor.width();
    const std::int32_t height = monitor.height();
    if (width <= 0 || height <= 0) {
        // No picture to scale: the smallest frame the encoders accept.
        return {2, 2};
    }
    const double fitShort = static_cast<double>(shortSide) / std::min(width, height);
    const double fitLong = static_cast<double>(longSide) / std::max(width, height);
    // The tightest limit wins: 3440 × 1440 with limits 720 and 1280 scales by 1280 / 3440, giving
    // 1280 × 536.
    const double scale = std::min({1.0, fitShort, fitLong});
    return {evenSide(width, scale), evenSide(height, scale)};
}

OutputSize recordingOutputSize(const Rect& monitor, std::int32_t height) {
    return fitOutputSize(monitor, height, height * 16 / 9);
}

}  // namespace zelk
