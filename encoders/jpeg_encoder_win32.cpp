// The JPEG encoder on Windows: the Windows Imaging Component's JPEG encoder
// writing into a growable memory stream. Every call makes and releases its own
// stream, factory and encoder.
#include <windows.h>

#include <objidl.h>
#include <ocidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>

#include "base/failure.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_encoder_wic_win32.h"

using Microsoft::WRL::ComPtr;

namespace zelk {

namespace {

void check(HRESULT hr) {
    throwIfFailed(static_cast<HResult>(hr), kMessageJpegMedia);
}

// Keeps the stream's memory locked while the bytes are in use, and unlocks it
// on every way out.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL memory) : memory_(memory), bytes_(GlobalLock(memory)) {}
    ~GlobalLockGuard() {
        if (bytes_ != nullptr) {
            GlobalUnlock(memory_);
        }
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(bytes_); }

private:
    HGLOBAL memory_;
    void* bytes_;
};

void writeQuality(IPropertyBag2& bag, std::int32_t quality) {
    wchar_t name[] = L"ImageQuality";
    PROPBAG2 option{};
    option.pstrName = name;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = static_cast<float>(quality) / 100.0f;
    check(bag.Write(1, &option, &value));
}

}  // namespace

HRESULT createWicFactory(IWICImagingFactory** factory) {
    return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, reinterpret_cast<void**>(factory));
}

void encodeJpegWic(const WicFactorySource& source, const FrameBuffer& frame, std::int32_t quality,
                   const JpegBytesUse& use) {
    // Declared in the order of release at the end: bag, factory, stream.
    ComPtr<IStream> stream;
    check(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ComPtr<IWICImagingFactory> factory;
    check(source(&factory));

    ComPtr<IPropertyBag2> bag;
    {
        ComPtr<IWICBitmapEncoder> encoder;
        check(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder));
        check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));

        ComPtr<IWICBitmapFrameEncode> image;
        check(encoder->CreateNewFrame(&image, &bag));
        if (bag) {
            writeQuality(*bag.Get(), quality);
        }
        check(image->Initialize(bag.Get()));
        check(image->SetSize(static_cast<UINT>(frame.width), static_cast<UINT>(frame.height)));

        // The encoder answers with the format it will take; a conversion would
        // cost a copy of every frame, so anything but 24-bit BGR is refused.
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        check(image->SetPixelFormat(&format));
        if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
            fail(kMessageJpegFormat);
        }

        const std::uint64_t bufferSize =
            static_cast<std::uint64_t>(frame.stride) * static_cast<std::uint64_t>(frame.height);
        if (frame.bits == nullptr || frame.stride < 0 || bufferSize > 0xFFFFFFFFull) {
            check(E_INVALIDARG);
        }
        check(image->WritePixels(static_cast<UINT>(frame.height), static_cast<UINT>(frame.stride),
                                 static_cast<UINT>(bufferSize), frame.bits));
        check(image->Commit());
        check(encoder->Commit());
    }

    STATSTG stat{};
    check(stream->Stat(&stat, STATFLAG_NONAME));
    const std::uint32_t length = stat.cbSize.LowPart;

    HGLOBAL memory = nullptr;
    check(GetHGlobalFromStream(stream.Get(), &memory));
    GlobalLockGuard locked(memory);
    if (locked.bytes() == nullptr) {
        fail(kMessageJpegFrame);
    }
    use(locked.bytes(), length);
}

void encodeJpeg(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use) {
    const FrameBuffer whole = wholeFrame(frame);
    // The Windows captures give 24-bit frames; the encoder takes nothing else.
    if (whole.layout != PixelLayout::Bgr24) {
        fail(kMessageJpegFormat);
    }
    encodeJpegWic(createWicFactory, whole, quality, use);
}

}  // namespace zelk
