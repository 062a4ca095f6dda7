#include "engine/capture/letterbox.h"

#include <algorithm>

namespace zelk {

namespace {

std::int32_t scaledSide(std::int32_t side, double scale, std::int32_t limit) {
    const auto scaled = static_cast<std::int32_t>(side * scale + 0.5);
    return std::clamp(scaled, 1, limit);
}

}  // namespace

Placement letterbox(std::int32_t sourceWidth, std::int32_t sourceHeight, OutputSize frame) {
    const double scale = std::min(static_cast<double>(frame.height) / sourceHeight,
                                  static_cast<double>(frame.width) / sourceWidth);
    Placement dest;
    dest.height = scaledSide(sourceHeight, scale, frame.height);
    dest.width = scaledSide(sourceWidth, scale, frame.width);
    dest.x = (frame.width - dest.width) / 2;
    dest.y = (frame.height - dest.height) / 2;
    return dest;
}

}  // namespace zelk
