/*
 * Decodes a JPEG through the Windows Imaging Component: the bytes become a memory stream, then a
 * decoder, its first frame, a 24-bit view of that frame and finally a plain pixel buffer. A
 * failing step returns early with ok false and the step's name in error, while the ComPtr objects
 * release what was obtained. COM must already be running on the calling thread, which is what
 * CodecThreadScope is for.
 */
#include <windows.h>

#include <shlwapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>

#include "tests/encoders/jpeg_decode.h"

using Microsoft::WRL::ComPtr;

namespace zelk::test {

namespace {

// Names the step and adds the code as eight hex digits, for example "GetFrame failed
// (0x80004005)".
std::string failed(const char* step, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", step, static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

DecodedImage decodeJpegForTest(const std::vector<std::uint8_t>& jpeg) {
    DecodedImage image;
    ComPtr<IStream> stream;
    // mingw-w64's ComPtr::Attach adds a reference of its own; adopt the pointer instead.
    *stream.ReleaseAndGetAddressOf() =
        SHCreateMemStream(jpeg.data(), static_cast<UINT>(jpeg.size()));
    if (!stream) {
        image.error = "SHCreateMemStream failed";
        return image;
    }
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory));
    if (FAILED(hr)) {
        image.error = failed("CoCreateInstance", hr);
        return image;
    }
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
    if (FAILED(hr)) {
        image.error = failed("CreateDecoderFromStream", hr);
        return image;
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) {
        image.error = failed("GetFrame", hr);
        return image;
    }
    ComPtr<IWICBitmapSource> bgr;
    // The decoder may deliver another pixel format, so the frame is converted to the byte order
    // DecodedImage promises.
    hr = WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame.Get(), &bgr);
    if (FAILED(hr)) {
        image.error = failed("WICConvertBitmapSource", hr);
        return image;
    }
    UINT width = 0, height = 0;
    hr = bgr->GetSize(&width, &height);
    if (FAILED(hr)) {
        image.error = failed("GetSize", hr);
        return image;
    }
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    // The stride is exactly width × 3, not rounded up to four bytes: a width of 2 gives rows of 6
    // bytes, as DecodedImage::at expects.
    hr = bgr->CopyPixels(nullptr, width * 3, static_cast<UINT>(image.pixels.size()),
                         image.pixels.data());
    if (FAILED(hr)) {
        image.error = failed("CopyPixels", hr);
        return image;
    }
    image.ok = true;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    return image;
}

CodecThreadScope::CodecThreadScope() {
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
    // needs its own CoUninitialize. A failed call must not be balanced by one, hence the flag.
    initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

CodecThreadScope::~CodecThreadScope() {
    if (initialised_) {
        CoUninitialize();
    }
}

}  // namespace zelk::test
