// The Windows Imaging Component steps of the JPEG encoder, driven through
// wrappers around the real factory, encoder and frame: they record the calls,
// read back the encoder options and inject the failures that Wine's encoder
// never produces (every WIC call succeeds there, and "ImageQuality" is
// ignored).
#include <windows.h>

#include <ocidl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_encoder_wic_win32.h"
#include "tests/encoders/jpeg_decode.h"
#include "tests/support/fake_com_win32.h"

using Microsoft::WRL::ComPtr;

namespace zelk {
namespace {

// Shared record between a test and the wrappers below: the test sets the first three fields before
// a run and reads the rest afterwards. Each wrapper holds a reference to the same Script, so calls
// made on factory, encoder and frame land in one list in the order they happened.
struct Script {
    std::string failAt;  // the call that answers `failure`
    HRESULT failure = E_OUTOFMEMORY;
    bool answerBgra = false;  // SetPixelFormat answers 32-bit BGRA

    std::vector<std::string> calls;
    // Raised in Wrapper's constructor and lowered in its destructor, so a value above zero after a
    // run means that some reference to a wrapper was not given back.
    int live = 0;  // wrapper objects not yet released
    WICBitmapEncoderCacheOption cacheOption = WICBitmapEncoderCacheInMemory;
    // Starts as a failure, so a run in which the frame gets no options at all looks the same as
    // one whose options cannot be read. The -1 in `quality` likewise lies outside the 0 to 1
    // fractions and shows that no float was read.
    HRESULT qualityRead = E_FAIL;
    VARTYPE qualityType = VT_EMPTY;
    float quality = -1;
    UINT lines = 0, stride = 0, bufferSize = 0;

    // Records the call before deciding its result, so a call that is made to fail is still the
    // last entry in `calls`. The tests rely on this to see that nothing ran after the failure. The
    // comparison is by text: `failAt` must match the name exactly, prefix included.
    HRESULT step(const char* name) {
        calls.push_back(name);
        return failAt == name ? failure : S_OK;
    }
};

// IUnknown for one interface, counted in the script.
template <typename Interface>
class Wrapper : public test::FakeCom<Interface, Interface> {
public:
    explicit Wrapper(Script& script) : script_(script) { ++script_.live; }
    ~Wrapper() override { --script_.live; }

protected:
    // A reference, not a copy: the Script has to outlive every wrapper, because the destructor
    // still writes to `live`. Assigning a new Script{} to the fixture's member keeps the reference
    // valid but resets the count, so do that only between runs.
    Script& script_;
};

class FrameWrapper final : public Wrapper<IWICBitmapFrameEncode> {
public:
    FrameWrapper(Script& script, ComPtr<IWICBitmapFrameEncode> real)
        : Wrapper(script), real_(std::move(real)) {}

    // Reads the quality back from the property bag before the scripted step, so the values are
    // recorded even when this call is told to fail. The bag is then passed on unchanged to the
    // real frame.
    HRESULT STDMETHODCALLTYPE Initialize(IPropertyBag2* options) override {
        if (options != nullptr) {
            // PROPBAG2 takes a pointer to non-const characters, so the name needs an array of its
            // own instead of the literal.
            wchar_t name[] = L"ImageQuality";
            PROPBAG2 property{};
            property.pstrName = name;
            VARIANT value;
            VariantInit(&value);
            HRESULT itemResult = E_FAIL;
            script_.qualityRead = options->Read(1, &property, nullptr, &value, &itemResult);
            // The type is stored whatever it is, but `fltVal` is read only for VT_R4: the value is
            // a union, and another type would give a meaningless number. With any other type
            // `quality` stays at -1.
            script_.qualityType = value.vt;
            if (value.vt == VT_R4) {
                script_.quality = value.fltVal;
            }
            // Must come after the type and value have been copied out: VariantClear frees what the
            // variant may own and sets it back to VT_EMPTY.
            VariantClear(&value);
        }
        const HRESULT hr = script_.step("frame.Initialize");
        return FAILED(hr) ? hr : real_->Initialize(options);
    }
    HRESULT STDMETHODCALLTYPE SetSize(UINT width, UINT height) override {
        const HRESULT hr = script_.step("frame.SetSize");
        return FAILED(hr) ? hr : real_->SetSize(width, height);
    }
    // Forwarded without a record, like the colour context, palette, thumbnail and metadata calls.
    // Using one of these does not change the call list that the tests compare.
    HRESULT STDMETHODCALLTYPE SetResolution(double x, double y) override {
        return real_->SetResolution(x, y);
    }
    // The format is an in/out parameter in WIC: the call may succeed and still write back a
    // different format from the one asked for. With `answerBgra` set the wrapper plays exactly
    // that case, S_OK with 32-bit BGRA, and the real frame is not asked. A scripted failure takes
    // precedence over it.
    HRESULT STDMETHODCALLTYPE SetPixelFormat(WICPixelFormatGUID* format) override {
        const HRESULT hr = script_.step("frame.SetPixelFormat");
        if (FAILED(hr)) {
            return hr;
        }
        if (script_.answerBgra) {
            *format = GUID_WICPixelFormat32bppBGRA;
            return S_OK;
        }
        return real_->SetPixelFormat(format);
    }
    HRESULT STDMETHODCALLTYPE SetColorContexts(UINT count, IWICColorContext** contexts) override {
        return real_->SetColorContexts(count, contexts);
    }
    HRESULT STDMETHODCALLTYPE SetPalette(IWICPalette* palette) override {
        return real_->SetPalette(palette);
    }
    HRESULT STDMETHODCALLTYPE SetThumbnail(IWICBitmapSource* thumbnail) override {
        return real_->SetThumbnail(thumbnail);
    }
    HRESULT STDMETHODCALLTYPE WritePixels(UINT lines, UINT stride, UINT size,
                                          BYTE* pixels) override {
        // The arguments are stored ahead of the step, so they describe the last attempt even if it
        // fails. A second call would overwrite them, but it would also add a second entry to
        // `calls`.
        script_.lines = lines;
        script_.stride = stride;
        script_.bufferSize = size;
        const HRESULT hr = script_.step("frame.WritePixels");
        return FAILED(hr) ? hr : real_->WritePixels(lines, stride, size, pixels);
    }
    HRESULT STDMETHODCALLTYPE WriteSource(IWICBitmapSource* source, WICRect* rect) override {
        return real_->WriteSource(source, rect);
    }
    HRESULT STDMETHODCALLTYPE Commit() override {
        const HRESULT hr = script_.step("frame.Commit");
        return FAILED(hr) ? hr : real_->Commit();
    }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryWriter(IWICMetadataQueryWriter** writer) override {
        return real_->GetMetadataQueryWriter(writer);
    }

private:
    // Keeps the real frame alive as long as the wrapper and releases it when the wrapper is
    // destroyed.
    ComPtr<IWICBitmapFrameEncode> real_;
};

class EncoderWrapper final : public Wrapper<IWICBitmapEncoder> {
public:
    EncoderWrapper(Script& script, ComPtr<IWICBitmapEncoder> real)
        : Wrapper(script), real_(std::move(real)) {}

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream,
                                         WICBitmapEncoderCacheOption option) override {
        // Stored before the step, so the requested option can be checked even for a call that
        // fails.
        script_.cacheOption = option;
        const HRESULT hr = script_.step("encoder.Initialize");
        return FAILED(hr) ? hr : real_->Initialize(stream, option);
    }
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override {
        return real_->GetContainerFormat(format);
    }
    HRESULT STDMETHODCALLTYPE GetEncoderInfo(IWICBitmapEncoderInfo** info) override {
        return real_->GetEncoderInfo(info);
    }
    HRESULT STDMETHODCALLTYPE SetColorContexts(UINT count, IWICColorContext** contexts) override {
        return real_->SetColorContexts(count, contexts);
    }
    HRESULT STDMETHODCALLTYPE SetPalette(IWICPalette* palette) override {
        return real_->SetPalette(palette);
    }
    HRESULT STDMETHODCALLTYPE SetThumbnail(IWICBitmapSource* thumbnail) override {
        return real_->SetThumbnail(thumbnail);
    }
    HRESULT STDMETHODCALLTYPE SetPreview(IWICBitmapSource* preview) override {
        return real_->SetPreview(preview);
    }
    // Lets the real encoder create both the frame and its options, then wraps only the frame. The
    // options go straight to the caller, which is why FrameWrapper::Initialize reads a genuine
    // property bag. On either failure `*frame` is left untouched.
    HRESULT STDMETHODCALLTYPE CreateNewFrame(IWICBitmapFrameEncode** frame,
                                             IPropertyBag2** options) override {
        const HRESULT hr = script_.step("encoder.CreateNewFrame");
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IWICBitmapFrameEncode> real;
        const HRESULT created = real_->CreateNewFrame(&real, options);
        if (FAILED(created)) {
            return created;
        }
        *frame = new FrameWrapper(script_, std::move(real));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override {
        const HRESULT hr = script_.step("encoder.Commit");
        return FAILED(hr) ? hr : real_->Commit();
    }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryWriter(IWICMetadataQueryWriter** writer) override {
        return real_->GetMetadataQueryWriter(writer);
    }

private:
    ComPtr<IWICBitmapEncoder> real_;
};

// Only CreateEncoder is wrapped: it is the one factory call the encoder makes.
class FactoryWrapper final : public Wrapper<IWICImagingFactory> {
public:
    FactoryWrapper(Script& script, ComPtr<IWICImagingFactory> real)
        : Wrapper(script), real_(std::move(real)) {}

    HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID format, const GUID* vendor,
                                            IWICBitmapEncoder** encoder) override {
        // Any other container, or a preferred vendor, is refused under a name that no expected
        // list contains. The order test then fails on the call list itself as well as on the
        // E_INVALIDARG result.
        if (!IsEqualGUID(format, GUID_ContainerFormatJpeg) || vendor != nullptr) {
            script_.calls.push_back("factory.CreateEncoder(not JPEG)");
            return E_INVALIDARG;
        }
        const HRESULT hr = script_.step("factory.CreateEncoder");
        if (FAILED(hr)) {
            return hr;
        }
        // The real encoder is made first and wrapped only on success, so a genuine failure passes
        // through with its own code and raises no `live` count.
        ComPtr<IWICBitmapEncoder> real;
        const HRESULT created = real_->CreateEncoder(format, vendor, &real);
        if (FAILED(created)) {
            return created;
        }
        *encoder = new EncoderWrapper(script_, std::move(real));
        return S_OK;
    }

    // The interface is abstract, so the remaining methods must exist for the class to be
    // instantiated. They answer E_NOTIMPL and record nothing; if the encoder starts to need one of
    // them, it has to be given a forwarding body and a step name here.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR, const GUID*, DWORD,
                                                        WICDecodeOptions,
                                                        IWICBitmapDecoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream*, const GUID*, WICDecodeOptions,
                                                      IWICBitmapDecoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFileHandle(ULONG_PTR, const GUID*, WICDecodeOptions,
                                                          IWICBitmapDecoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateComponentInfo(REFCLSID, IWICComponentInfo**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID, const GUID*, IWICBitmapDecoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(IWICPalette**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFormatConverter(IWICFormatConverter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapScaler(IWICBitmapScaler**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBitmapClipper(IWICBitmapClipper**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFlipRotator(IWICBitmapFlipRotator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateStream(IWICStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateColorContext(IWICColorContext**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateColorTransformer(IWICColorTransform**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmap(UINT, UINT, REFWICPixelFormatGUID,
                                           WICBitmapCreateCacheOption, IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSource(IWICBitmapSource*, WICBitmapCreateCacheOption,
                                                     IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSourceRect(IWICBitmapSource*, UINT, UINT, UINT, UINT,
                                                         IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromMemory(UINT, UINT, REFWICPixelFormatGUID, UINT, UINT,
                                                     BYTE*, IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHBITMAP(HBITMAP, HPALETTE,
                                                      WICBitmapAlphaChannelOption,
                                                      IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHICON(HICON, IWICBitmap**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateComponentEnumerator(DWORD, DWORD, IEnumUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateFastMetadataEncoderFromDecoder(IWICBitmapDecoder*, IWICFastMetadataEncoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromFrameDecode(
        IWICBitmapFrameDecode*, IWICFastMetadataEncoder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriter(REFGUID, const GUID*,
                                                IWICMetadataQueryWriter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriterFromReader(IWICMetadataQueryReader*, const GUID*,
                                                          IWICMetadataQueryWriter**) override {
        return E_NOTIMPL;
    }

private:
    ComPtr<IWICImagingFactory> real_;
};

// Holds one small image and one Script, and runs the encoder on wrapped objects through encode().
// The tests differ only in how they set up the script and in what they read from it.
class JpegWic : public ::testing::Test {
protected:
    // Fills the 66 colour bytes of each row with a smooth gradient and leaves the two padding
    // bytes alone. The largest value is 65 + 7 * 9 = 128, so the cast never wraps.
    JpegWic() : storage(kWidth, kHeight) {
        const FrameBuffer frame = storage.view();
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < 3 * kWidth; ++x) {
                frame.row(y)[x] = static_cast<std::uint8_t>(x + 7 * y);
            }
        }
    }

    // Runs the encoder on the wrapped factory; the bytes it handed over, or
    // the failure's message in `message`.
    std::vector<std::uint8_t> encode(std::int32_t quality, std::wstring& message) {
        std::vector<std::uint8_t> bytes;
        // Takes the place of the encoder's factory source. It follows the same rule as
        // Script::step, recording first and failing second, so "source" can be used in `failAt`
        // like the other names. All its returns must stay HRESULT, since the lambda's return type
        // is deduced from them.
        auto source = [this](IWICImagingFactory** factory) {
            script.calls.push_back("source");
            if (script.failAt == "source") {
                return script.failure;
            }
            ComPtr<IWICImagingFactory> real;
            const HRESULT hr = createWicFactory(&real);
            if (FAILED(hr)) {
                return hr;
            }
            *factory = new FactoryWrapper(script, std::move(real));
            return S_OK;
        };
        // Only Failure is turned into a message; any other exception goes on to the test
        // framework. On success `message` is not touched, so the caller has to pass in an empty
        // one for each run.
        try {
            encodeJpegWic(source, storage.view(), quality,
                          [&bytes](const std::uint8_t* data, std::uint32_t length) {
                              // Copies the data into the result so that it does not depend on the
                              // encoder's buffer after the call. If the callback never runs, the
                              // result stays empty, which the failure tests check.
                              bytes.assign(data, data + length);
                          });
        } catch (const Failure& failure) {
            message = failure.message;
        }
        return bytes;
    }

    static constexpr std::int32_t kWidth = 22;  // stride 68: two padding bytes
    static constexpr std::int32_t kHeight = 10;
    // Declared ahead of the storage and the script, so it is constructed before them and destroyed
    // after them. Keep it first.
    test::CodecThreadScope thread;
    FrameStorage storage;
    Script script;
};

TEST_F(JpegWic, FollowsTheEncoderStepsInOrder) {
    std::wstring message;
    const auto bytes = encode(kJpegQualityRecording, message);
    ASSERT_EQ(message, L"");
    const std::vector<std::string> expected = {"source",
                                               "factory.CreateEncoder",
                                               "encoder.Initialize",
                                               "encoder.CreateNewFrame",
                                               "frame.Initialize",
                                               "frame.SetSize",
                                               "frame.SetPixelFormat",
                                               "frame.WritePixels",
                                               "frame.Commit",
                                               "encoder.Commit"};
    // Whole lists are compared, so an extra, repeated or reordered call fails just as a missing
    // one does.
    EXPECT_EQ(script.calls, expected);
    EXPECT_EQ(script.cacheOption, WICBitmapEncoderNoCache);
    // All rows in one call, with the padded stride.
    EXPECT_EQ(script.lines, static_cast<UINT>(kHeight));
    EXPECT_EQ(script.stride, static_cast<UINT>(frameStride(kWidth)));
    // The padding of the last row is included: 68 * 10 = 680 bytes, where the pixels alone would
    // be 660.
    EXPECT_EQ(script.bufferSize, static_cast<UINT>(frameStride(kWidth) * kHeight));
    // Checked after encode() has returned, when the encoder's own pointers to the wrappers should
    // be gone.
    EXPECT_EQ(script.live, 0) << "a wrapped object was not released";

    // The list shows only that the calls were made; decoding the bytes shows that together they
    // gave a real image of the right size.
    const auto image = test::decodeJpegForTest(bytes);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
}

TEST_F(JpegWic, QualityIsWrittenAsAFloatFraction) {
    for (const std::int32_t quality : {kJpegQualityRecording, kJpegQualityReplay}) {
        // A fresh script per quality, so that the second pass cannot succeed on values left by the
        // first.
        script = Script{};
        std::wstring message;
        encode(quality, message);
        ASSERT_EQ(message, L"");
        // Skipping leaves the test at once, so the second quality is not tried either. The cast
        // makes the code print as plain hexadecimal, for example 0x80004005 for E_FAIL.
        if (FAILED(script.qualityRead)) {
            GTEST_SKIP() << "the encoder options cannot be read back here (0x" << std::hex
                         << static_cast<unsigned long>(script.qualityRead) << ")";
        }
        EXPECT_EQ(script.qualityType, VT_R4);
        // The property is a fraction, not a percentage: a quality of 70 has to read back as 0.7.
        EXPECT_FLOAT_EQ(script.quality, quality / 100.0f);
    }
}

TEST_F(JpegWic, AnyOtherPixelFormatIsRefused) {
    script.answerBgra = true;
    std::wstring message;
    const auto bytes = encode(kJpegQualityRecording, message);
    EXPECT_EQ(message, L"Формат JPEG не поддерживается.");
    EXPECT_TRUE(bytes.empty());
    // The substitution came with S_OK, so checking the result code alone would miss it. That this
    // is the last entry proves that no pixels were written and nothing was committed.
    EXPECT_EQ(script.calls.back(), "frame.SetPixelFormat") << "went on after the refusal";
    EXPECT_EQ(script.live, 0);
}

// Takes the ten steps of a successful run and fails each in turn. A new WIC call in the encoder
// needs a step name in its wrapper and an entry both here and in the order test.
TEST_F(JpegWic, EveryFailedCallIsAMediaFailureWithItsCode) {
    const char* steps[] = {"source",
                           "factory.CreateEncoder",
                           "encoder.Initialize",
                           "encoder.CreateNewFrame",
                           "frame.Initialize",
                           "frame.SetSize",
                           "frame.SetPixelFormat",
                           "frame.WritePixels",
                           "frame.Commit",
                           "encoder.Commit"};
    for (const char* step : steps) {
        // Clears the calls and the count of the previous step; `failure` returns to E_OUTOFMEMORY,
        // whose code 0x8007000E appears in the expected message.
        script = Script{};
        script.failAt = step;
        std::wstring message;
        const auto bytes = encode(kJpegQualityRecording, message);
        EXPECT_EQ(message, L"Ошибка обработки медиа. (0x8007000E)") << step;
        // This holds for "encoder.Commit" too, so the encoder may hand over its bytes only after
        // the very last call has succeeded.
        EXPECT_TRUE(bytes.empty()) << step;
        EXPECT_EQ(script.calls.back(), step) << "went on after the failure";
        // The later steps fail while factory, encoder and frame wrappers all exist, so this covers
        // the release of all three on the error path.
        EXPECT_EQ(script.live, 0) << step << ": a wrapped object was not released";
    }
}

}  // namespace
}  // namespace zelk
