#pragma once

#include <cstdint>

#include "base/frame_buffer.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// The privacy mask covers the bottom-right 480 × 360 pixels of the monitor
// (where messengers show their notices), scaled like the picture.
Placement maskArea(const Placement& dest, std::int32_t sourceWidth, std::int32_t sourceHeight);

// Blacks `area` of the frame, clipped to the frame.
void fillBlack(const FrameBuffer& frame, const Placement& area);

}  // namespace zelk
