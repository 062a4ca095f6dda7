#pragma once

#include <windows.h>

#include <wincodec.h>

#include <functional>

#include "encoders/jpeg_encoder.h"

namespace zelk {

// Where encodeJpeg gets its imaging factory: CoCreateInstance of
// CLSID_WICImagingFactory in production, a wrapper that injects failures in
// tests.
using WicFactorySource = std::function<HRESULT(IWICImagingFactory** factory)>;

HRESULT createWicFactory(IWICImagingFactory** factory);

// encodeJpeg with the factory taken from source.
void encodeJpegWic(const WicFactorySource& source, const FrameBuffer& frame, std::int32_t quality,
                   const JpegBytesUse& use);

}  // namespace zelk
