#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// Display modes of the recording indicator.
enum class IndicatorMode : std::int32_t {
    Starting = 1,
    Recording = 2,
    Saving = 3,
    Saved = 4,
};

// Everything the pill's picture depends on.
struct IndicatorLook {
    std::int32_t width = 64;  // window size in pixels
    std::int32_t height = 30;
    IndicatorMode mode = IndicatorMode::Recording;
    double progress = 1.0;           // state-change animation, 0…1
    std::int32_t barPhase = -1;      // 0…7, or -1 for resting bars
    bool stopSign = false;           // hovered and not pressed: the dot becomes a stop sign
    std::int32_t alphaPercent = 95;  // IslandAlpha
    // The game button's record symbol instead of the mode's: a green ring
    // around a dot that grows while hovered (use a square size, mode Saved).
    bool gameButton = false;
    bool hover = false;
};

// Draws the pill into premultiplied BGRA pixels (a top-down DIB of exactly
// look.width × look.height); `stride` in bytes. Pixels outside the capsule
// are fully transparent.
void renderIndicator(const IndicatorLook& look, std::uint8_t* bgra, std::int32_t stride);

// The same into a new buffer with rows of width × 4 bytes.
std::vector<std::uint8_t> renderIndicator(const IndicatorLook& look);

// The bar phase for a tick count in ms while bars move: (tick / 100) mod 8.
std::int32_t indicatorBarPhase(std::uint64_t tickMs);

}  // namespace zelk
