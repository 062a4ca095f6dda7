#pragma once

#include <cstdint>

#include "base/frame_buffer.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// The privacy mask covers the bottom-right 480 × 360 pixels of the monitor
// (where messengers show their notices), scaled like the picture.
Placement maskArea(const Placement& dest, std::int32_t sourceWidth, std::int32_t sourceHeight);

// Blacks `area` (picture coordinates) of the frame, clipped to the frame,
// which may hold only some rows of the picture, its first row being picture
// row `firstRow`. Either pixel layout.
void fillBlack(const FrameBuffer& frame, const Placement& area, std::int32_t firstRow = 0);

}  // namespace zelk
