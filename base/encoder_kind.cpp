/*
 * Turns a stored encoder number into display text with a single switch.
 */
#include "base/encoder_kind.h"

namespace zelk {

const wchar_t* encoderLabel(std::int32_t kind) {
    switch (static_cast<EncoderKind>(kind)) {
        case EncoderKind::MjpegCpu:
            return L"MJPEG · CPU";
        case EncoderKind::H264Windows:
            return L"H.264 · Windows";
        case EncoderKind::H264Cpu:
            return L"H.264 · CPU";
        case EncoderKind::H264Gpu:
            return L"H.264 · GPU";
        case EncoderKind::NvidiaNvenc:
            return L"NVIDIA NVENC";
        case EncoderKind::IntelH264:
            return L"Intel H.264";
        case EncoderKind::AmdH264:
            return L"AMD H.264";
        case EncoderKind::Preparing:
            // Leads to the return below the switch, which values without an enumerator, such as 8
            // or -1, reach as well, so the result is never null.
            break;
    }
    return L"Подготовка";
}

}  // namespace zelk
