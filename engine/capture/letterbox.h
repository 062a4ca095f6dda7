#pragma once

#include <cstdint>
#include <vector>

#include "engine/capture/output_size.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// The largest area of the monitor's shape that fits the frame, centred: a
// 1280 × 1024 monitor in a 1280 × 720 frame becomes 900 × 720 at x = 190.
// Each side is at least 1 and at most the frame's.
Placement letterbox(std::int32_t sourceWidth, std::int32_t sourceHeight, OutputSize frame);

// The bars of the frame around `dest`: left and right of it, above and below
// it; none when it fills the frame.
std::vector<Placement> letterboxBars(const Placement& dest, OutputSize frame);

}  // namespace zelk
