#pragma once

#include <cstdint>

#include "base/platform_types.h"

namespace zelk {

struct OutputSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const OutputSize&) const = default;
};

// The size a monitor is scaled to: the short side at most `shortSide`, the
// long side at most `longSide`, never enlarged, both sides even and at least 2
// (the video encoders need even sizes).
OutputSize fitOutputSize(const Rect& monitor, std::int32_t shortSide, std::int32_t longSide);

// The frame size of a recording at the target height (1080, 720 or 540): the
// long side is limited to height × 16 / 9, so a 1920 × 1080 monitor at 720
// gives 1280 × 720 and a 1080 × 1920 portrait monitor gives 720 × 1280.
OutputSize recordingOutputSize(const Rect& monitor, std::int32_t height);

}  // namespace zelk
