#pragma once

#include <cstdint>

#include "encoders/jpeg_encoder.h"

namespace zelk {

// encodeJpeg on libjpeg-turbo, reached through the platform's table.
void encodeTurboJpeg(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use);

}  // namespace zelk
