#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu_level.h"
#include "base/frame_buffer.h"

namespace zelk {

// The smooth scaler's fixed point: source rows are summed with 7-bit
// weights (kRowUnit), those sums across columns with 14-bit ones
// (kColumnUnit), and the total is rounded and shifted by kFinalShift.
constexpr std::int32_t kRowUnit = 128;
constexpr std::int32_t kColumnUnit = 1 << 14;
constexpr int kFinalShift = 7 + 14;

// Dedicated passes of the smooth scaler for the ratios screens meet at the
// presets: 3:2 across (1920 → 1280, 2880 → 1920), each output row covering
// two source rows (3:2 down as well), and 2:1 both ways (2560 × 1440 →
// 1280 × 720, 3840 × 2160 → 1920 × 1080). They read the source pixels at
// fixed places instead of through the filter tables and give exactly the
// bytes of the general pass: the same weights, sums and rounding.
enum class ScaleRatio : std::uint8_t { General, ThreeToTwo, TwoToOne };

// The instruction sets of the passes, chosen at run time; each gives the
// bytes of the scalar one.
using ScalePath = CpuLevel;

// One output row: the two source rows it covers with their 7-bit weights
// (summing to kRowUnit, each below 128). 3:2 weighs the two source columns
// of an even output pixel nearColumn and farColumn (summing to kColumnUnit),
// and those of an odd one the other way round; 2:1 weighs its four source
// pixels alike (the weights are then 64 and 64).
struct RatioRow {
    const std::uint8_t* top = nullptr;
    const std::uint8_t* bottom = nullptr;
    std::uint8_t topWeight = 0;
    std::uint8_t bottomWeight = 0;
    std::uint16_t nearColumn = 0;
    std::uint16_t farColumn = 0;
    // From a source row to the one to ask the memory for while this one is
    // read; 0: none.
    std::ptrdiff_t ahead = 0;
};

// Output pixels 0 … width − 1 of the row into out, 24-bit BGR or 32-bit
// BGRX (the fourth byte 0). 3:2 reads source pixels 0 … 3 × width / 2 − 1
// (width even), 2:1 pixels 0 … 2 × width − 1; nothing past them.
void scaleRatioRow(ScalePath path, ScaleRatio ratio, const RatioRow& row, std::uint8_t* out,
                   std::int32_t width, PixelLayout layout);

// Two 3:2 rows that share a source row (first.bottom == second.top, as 3:2
// down gives them), with the bytes of two scaleRatioRow calls: the shared
// row is read and arranged once.
void scaleRatioRowPair(ScalePath path, const RatioRow& first, const RatioRow& second,
                       std::uint8_t* out0, std::uint8_t* out1, std::int32_t width,
                       PixelLayout layout);

}  // namespace zelk
