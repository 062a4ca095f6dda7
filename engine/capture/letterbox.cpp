/*
 * Computes where a scaled picture sits in a frame and which rectangles remain around it. The
 * placement from letterbox is what letterboxBars expects as dest, together with the same frame.
 */
#include "engine/capture/letterbox.h"

#include <algorithm>

namespace zelk {

namespace {

std::int32_t scaledSide(std::int32_t side, double scale, std::int32_t limit) {
    const auto scaled = static_cast<std::int32_t>(side * scale + 0.5);
    // The lower bound keeps a very thin picture from vanishing; the upper one stops rounding from
    // passing the frame.
    return std::clamp(scaled, 1, limit);
}

}  // namespace

// Both source sides must be positive, as they are divisors.
Placement letterbox(std::int32_t sourceWidth, std::int32_t sourceHeight, OutputSize frame) {
    const double scale = std::min(static_cast<double>(frame.height) / sourceHeight,
                                  static_cast<double>(frame.width) / sourceWidth);
    Placement dest;
    dest.height = scaledSide(sourceHeight, scale, frame.height);
    dest.width = scaledSide(sourceWidth, scale, frame.width);
    // An odd remainder goes right: 1080 × 1920 in 1280 × 720 gives width 405, x = 437 and a right
    // bar of 438.
    dest.x = (frame.width - dest.width) / 2;
    dest.y = (frame.height - dest.height) / 2;
    return dest;
}

std::vector<Placement> letterboxBars(const Placement& dest, OutputSize frame) {
    std::vector<Placement> bars;
    const auto add = [&bars](Placement bar) {
        if (bar.width > 0 && bar.height > 0) {
            bars.push_back(bar);
        }
    };
    add({0, 0, dest.x, frame.height});
    add({dest.x + dest.width, 0, frame.width - dest.x - dest.width, frame.height});
    add({dest.x, 0, dest.width, dest.y});
    add({dest.x, dest.y + dest.height, dest.width, frame.height - dest.y - dest.height});
    return bars;
}

}  // namespace zelk
