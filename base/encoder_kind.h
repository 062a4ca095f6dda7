#pragma once

#include <cstdint>

namespace zelk {

// Which encoder produces the file; shown in the statistics line.
enum class EncoderKind : std::int32_t {
    Preparing = 0,
    MjpegCpu = 1,
    H264Windows = 2,
    H264Cpu = 3,
    H264Gpu = 4,
    NvidiaNvenc = 5,
    IntelH264 = 6,
    AmdH264 = 7,
};

// The label of a stored encoder value; values outside 1…7 read as Preparing.
const wchar_t* encoderLabel(std::int32_t kind);

}  // namespace zelk
