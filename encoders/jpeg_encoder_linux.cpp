// The JPEG encoder on Linux: libjpeg-turbo's TurboJPEG API, baseline JPEG
// with 4:2:0 chroma subsampling (what the Windows Imaging Component writes by
// default) at the same quality percentage.
#include <turbojpeg.h>

#include <memory>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_encoder_linux.h"

namespace zelk {

namespace {

constexpr HResult kGenericFailure = static_cast<HResult>(0x80004005);   // E_FAIL
constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057);  // E_INVALIDARG

struct CompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct JpegBufferDeleter {
    void operator()(unsigned char* bytes) const { tjFree(bytes); }
};

// " (tjCompress2(): Invalid argument)": TurboJPEG's text for the last failure
// of handle (null: of a handle that could not be made).
std::wstring turboJpegSuffix(void* handle) {
    return L" (" + fromUtf8(tjGetErrorStr2(handle)) + L")";
}

}  // namespace

void encodeTurboJpeg(const FrameBuffer& picture, std::int32_t quality, const JpegBytesUse& use) {
    const FrameBuffer frame = wholeFrame(picture);
    // The screen's own 32-bit pixels go in as they are: TurboJPEG converts
    // both layouts with the same arithmetic, so the image is the same.
    const bool bgrx = frame.layout == PixelLayout::Bgrx32;
    if (frame.bits == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.stride < frame.width * frame.bytesPerPixel()) {
        throwIfFailed(kInvalidArgument, kMessageJpegMedia);
    }
    // A compressor for every image, like the factory and encoder on Windows:
    // nothing is kept between frames or shared between threads.
    std::unique_ptr<void, CompressorDeleter> compressor(tjInitCompress());
    if (!compressor) {
        fail(kMessageJpegMedia + turboJpegSuffix(nullptr));
    }
    unsigned char* output = nullptr;
    unsigned long length = 0;
    const int result =
        tjCompress2(compressor.get(), frame.bits, frame.width, frame.stride, frame.height,
                    bgrx ? TJPF_BGRX : TJPF_BGR, &output, &length, TJSAMP_420, quality, 0);
    // TurboJPEG may have allocated the buffer even when it then failed.
    std::unique_ptr<unsigned char, JpegBufferDeleter> image(output);
    if (result != 0) {
        fail(kMessageJpegMedia + turboJpegSuffix(compressor.get()));
    }
    if (!image || length == 0 || length > 0xFFFFFFFFul) {
        throwIfFailed(kGenericFailure, kMessageJpegMedia);
    }
    use(image.get(), static_cast<std::uint32_t>(length));
}

}  // namespace zelk
