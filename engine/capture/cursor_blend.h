#pragma once

#include <cstdint>
#include <vector>

#include "base/frame_buffer.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// A pointer image as the X server gives it: premultiplied ARGB, one 32-bit
// value per pixel, with its hotspot.
struct CursorImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hotspotX = 0;
    std::int32_t hotspotY = 0;
    std::vector<std::uint32_t> pixels;
};

// Blends the image over the frame at `placed` (picture coordinates), scaled
// to its size by picking the nearest image pixel, clipped to the frame. The
// frame may hold only some rows of the picture: its first row is picture row
// `firstRow`. Either pixel layout; the fourth byte of a 32-bit pixel is left.
void blendCursor(const CursorImage& image, const FrameBuffer& frame, const Placement& placed,
                 std::int32_t firstRow = 0);

}  // namespace zelk
