/*
 * Plays a whole capture sequence in memory: the entry points hand out a factory, which leads to
 * adapters, outputs and a duplication, each made anew per call. Those objects keep no history;
 * scripted results and counters live in the FakeDxgi that currentFakeDxgi() points at, so a
 * FakeDxgiScope must be alive whenever a fake is called. Pixels go from a frame's shade through
 * FakeTexture::fill, then CopyResource into a texture made by the device, and Map exposes them to
 * the caller.
 */
#pragma once

// Fake DXGI and Direct3D 11 objects for the desktop duplication path, which
// cannot run under Wine (DuplicateOutput returns E_NOTIMPL there). One
// FakeDxgi describes the adapters and outputs, scripts what each
// AcquireNextFrame returns and records what the capture asked for.

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/capture/capture_dxgi_win32.h"
#include "tests/support/dxgi_stubs_win32.h"
#include "tests/support/fake_com_win32.h"

namespace zelk::test {

using Microsoft::WRL::ComPtr;

// IUnknown for a stub chain: answers IUnknown and the listed interfaces with
// itself, anything else through other().
template <typename Stub, typename... Answers>
using ComFake = FakeCom<Stub, Answers...>;

// Writing through GetAddressOf stores the pointer without an AddRef, so the ComPtr takes over the
// reference the object is created with.
template <typename T, typename... Args>
ComPtr<T> makeFake(Args&&... args) {
    // Not Attach: mingw-w64's ComPtr::Attach adds a reference of its own.
    ComPtr<T> object;
    *object.GetAddressOf() = new T(std::forward<Args>(args)...);
    return object;
}

// One desktop frame as AcquireNextFrame hands it out.
struct FakeFrame {
    // A failing result, such as DXGI_ERROR_ACCESS_LOST, is returned as it is: the frame is used
    // up, nothing is held and the other fields are ignored.
    HRESULT result = S_OK;
    LONGLONG presentTime = 1;  // 0: only the pointer moved
    LONGLONG mouseTime = 0;    // 0: no pointer news
    BOOL pointerVisible = TRUE;
    UINT accumulated = 1;
    // Goes into the texture's description only; fill writes four-byte pixels whatever the format.
    DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM;
    UINT width = 0;  // 0: the output's size
    UINT height = 0;
    // Described but not stored: a count of 4 does not enlarge the buffer.
    UINT samples = 1;
    std::uint8_t shade = 0;  // marks the pixels of this frame (see pixelOf)
};

// Rotation is only reported by GetDesc; the frames keep the width and height of rect, whichever
// rotation is set.
struct FakeOutputDesc {
    RECT rect{0, 0, 0, 0};
    BOOL attached = TRUE;
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;
};

// The test fills the first half before the capture runs and reads the second half afterwards.
// Nothing here resets the counters, so a reused instance keeps adding to them.
struct FakeDxgi {
    // The system.
    std::vector<std::vector<FakeOutputDesc>> adapters;
    // Each of these results applies to every matching call until the test changes it, unlike
    // frames, which are consumed one by one.
    HRESULT factoryResult = S_OK;
    HRESULT deviceResult = S_OK;
    HRESULT duplicateResult = S_OK;
    HRESULT createTextureResult = S_OK;
    HRESULT releaseResult = S_OK;
    HRESULT mapResult = S_OK;
    // Applies to textures made by the device: 4 pixels and 8 bytes of padding give a pitch of 4 *
    // 4 + 8 = 24.
    UINT rowPadding = 0;           // bytes after each staging row
    // Changes the reported number alone; the rows stay laid out at the texture's own pitch.
    UINT rowPitch = 0;             // when set, the pitch Map reports
    std::deque<FakeFrame> frames;  // none left: DXGI_ERROR_WAIT_TIMEOUT

    // What the capture did.
    std::vector<UINT> timeouts;
    int copies = 0;
    int maps = 0;  // successful ones
    int unmaps = 0;
    int frameReleases = 0;
    // Counts every successful CreateTexture2D, whatever usage was asked for. Frame textures bypass
    // the device and are not counted.
    int stagingTextures = 0;
    D3D11_TEXTURE2D_DESC stagingDesc{};
    // Direct3D 11 rejects this value together with an explicit adapter, so a recorded
    // D3D_DRIVER_TYPE_UNKNOWN is distinct from the default.
    D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_HARDWARE;
    // Starts non-null, so that a recorded null can be told from no call at all.
    HMODULE softwareModule = reinterpret_cast<HMODULE>(1);
    UINT deviceFlags = 0;
    // Stays 99 until a device is requested; a call with a null level list records 0.
    UINT featureLevelCount = 99;
    UINT sdkVersion = 0;
    bool framesHeld = false;  // a frame acquired and not yet released
    int duplications = 0;     // DuplicateOutput calls
};

// A static inside an inline function is one object for the whole program, so every source file
// that includes this header sees the same pointer.
inline FakeDxgi*& currentFakeDxgi() {
    static FakeDxgi* fake = nullptr;
    return fake;
}

// Pixel (x, y) of a frame with `shade`: blue = x, green = y, red = shade,
// alpha 255 (the capture must drop it).
inline std::uint32_t pixelOf(UINT x, UINT y, std::uint8_t shade) {
    // Coordinates wrap at 256: pixelOf(300, 2, 7) keeps 300 - 256 = 44 (0x2C) as blue and gives
    // 0xFF07022C.
    return 0xFF000000u | (static_cast<std::uint32_t>(shade) << 16) | ((y & 0xFF) << 8) | (x & 0xFF);
}

// Plain memory instead of a GPU texture, used for desktop frames and for the textures the device
// makes.
class FakeTexture final
    : public ComFake<StubD3D11Texture2D<>, ID3D11Texture2D, ID3D11Resource, ID3D11DeviceChild> {
public:
    // The buffer starts zeroed and includes the padding: height 2 at a pitch of 24 takes 48 bytes.
    FakeTexture(const D3D11_TEXTURE2D_DESC& desc, UINT pitch)
        : desc_(desc), pitch_(pitch), bytes_(static_cast<std::size_t>(pitch) * desc.Height) {}

    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = desc_; }

    void fill(std::uint8_t shade) {
        for (UINT y = 0; y < desc_.Height; ++y) {
            for (UINT x = 0; x < desc_.Width; ++x) {
                const std::uint32_t pixel = pixelOf(x, y, shade);
                // On a little-endian machine the value lands as blue, green, red, alpha, the byte
                // order of B8G8R8A8. Padding after the row is not touched.
                std::memcpy(bytes_.data() + y * pitch_ + x * 4, &pixel, 4);
            }
        }
    }
    void copyFrom(const FakeTexture& other) {
        // The smaller pitch bounds the copy on both sides: from 16 to 24 bytes per row, 16 are
        // copied and the last 8 keep their old content.
        const UINT row = std::min(pitch_, other.pitch_);
        for (UINT y = 0; y < std::min(desc_.Height, other.desc_.Height); ++y) {
            std::memcpy(bytes_.data() + y * pitch_, other.bytes_.data() + y * other.pitch_, row);
        }
    }
    std::uint8_t* bytes() { return bytes_.data(); }
    UINT pitch() const { return pitch_; }

private:
    D3D11_TEXTURE2D_DESC desc_;
    UINT pitch_;
    std::vector<std::uint8_t> bytes_;
};

// The desktop resource of a frame; its texture is a separate object reached
// through QueryInterface, as the capture does.
class FakeFrameResource final
    : public ComFake<StubDXGIResource<>, IDXGIResource, IDXGIDeviceSubObject, IDXGIObject> {
public:
    explicit FakeFrameResource(ComPtr<FakeTexture> texture) : texture_(std::move(texture)) {}

protected:
    IUnknown* other(REFIID riid) override {
        if (riid == __uuidof(ID3D11Texture2D)) {
            return static_cast<ID3D11Texture2D*>(texture_.Get());
        }
        return nullptr;
    }

private:
    ComPtr<FakeTexture> texture_;
};

class FakeContext final : public ComFake<StubD3D11DeviceContext<>, ID3D11DeviceContext> {
public:
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination,
                                        ID3D11Resource* source) override {
        ++currentFakeDxgi()->copies;
        // The casts are unchecked, so both resources must be FakeTexture objects. The copy is
        // finished on return, with no queue to flush.
        static_cast<FakeTexture*>(destination)->copyFrom(*static_cast<FakeTexture*>(source));
    }
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type,
                                  UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) override {
        FakeDxgi& fake = *currentFakeDxgi();
        // A scripted failure outranks bad arguments. Neither is counted, so maps equals unmaps
        // when each successful Map is undone once.
        if (FAILED(fake.mapResult) || subresource != 0 || type != D3D11_MAP_READ) {
            return FAILED(fake.mapResult) ? fake.mapResult : E_INVALIDARG;
        }
        ++fake.maps;
        auto* texture = static_cast<FakeTexture*>(resource);
        mapped->pData = texture->bytes();
        mapped->RowPitch = fake.rowPitch ? fake.rowPitch : texture->pitch();
        mapped->DepthPitch = 0;
        return S_OK;
    }
    void STDMETHODCALLTYPE Unmap(ID3D11Resource*, UINT) override { ++currentFakeDxgi()->unmaps; }
};

class FakeDevice final : public ComFake<StubD3D11Device<>, ID3D11Device> {
public:
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA*,
                                              ID3D11Texture2D** texture) override {
        FakeDxgi& fake = *currentFakeDxgi();
        if (FAILED(fake.createTextureResult)) {
            return fake.createTextureResult;
        }
        ++fake.stagingTextures;
        // Holds the latest request only; an earlier description is overwritten.
        fake.stagingDesc = *desc;
        *texture = new FakeTexture(*desc, desc->Width * 4 + fake.rowPadding);
        return S_OK;
    }
};

class FakeDuplication final
    : public ComFake<StubDXGIOutputDuplication<>, IDXGIOutputDuplication, IDXGIObject> {
public:
    FakeDuplication(UINT width, UINT height) : width_(width), height_(height) {}

    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override {
        FakeDxgi& fake = *currentFakeDxgi();
        // Logged before any check, so calls that fail or time out are recorded too.
        fake.timeouts.push_back(timeout);
        *resource = nullptr;
        // As in DXGI, acquiring again before ReleaseFrame is an invalid call; the next scripted
        // frame stays queued.
        if (fake.framesHeld) {
            return DXGI_ERROR_INVALID_CALL;
        }
        if (fake.frames.empty()) {
            return DXGI_ERROR_WAIT_TIMEOUT;
        }
        const FakeFrame frame = fake.frames.front();
        fake.frames.pop_front();
        // Leaves before info is written or the hold is set, so such a frame needs no ReleaseFrame.
        if (FAILED(frame.result) || frame.result == DXGI_ERROR_WAIT_TIMEOUT) {
            return frame.result;
        }
        *info = {};
        info->LastPresentTime.QuadPart = frame.presentTime;
        info->LastMouseUpdateTime.QuadPart = frame.mouseTime;
        info->AccumulatedFrames = frame.accumulated;
        info->PointerPosition.Visible = frame.pointerVisible;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = frame.width ? frame.width : width_;
        desc.Height = frame.height ? frame.height : height_;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = frame.format;
        desc.SampleDesc.Count = frame.samples;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_GDI_COMPATIBLE;
        auto texture = makeFake<FakeTexture>(desc, desc.Width * 4);
        texture->fill(frame.shade);
        *resource = new FakeFrameResource(texture);
        // From here on further acquires are refused until ReleaseFrame clears the flag.
        fake.framesHeld = true;
        return frame.result;
    }
    HRESULT STDMETHODCALLTYPE ReleaseFrame() override {
        FakeDxgi& fake = *currentFakeDxgi();
        // The call is counted and the hold dropped even when releaseResult scripts a failure.
        ++fake.frameReleases;
        fake.framesHeld = false;
        return fake.releaseResult;
    }

private:
    UINT width_;
    UINT height_;
};

class FakeOutput final : public ComFake<StubDXGIOutput1<>, IDXGIOutput1, IDXGIOutput, IDXGIObject> {
public:
    explicit FakeOutput(const FakeOutputDesc& desc) : desc_(desc) {}

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override {
        *desc = {};
        desc->DesktopCoordinates = desc_.rect;
        desc->AttachedToDesktop = desc_.attached;
        desc->Rotation = desc_.rotation;
        return S_OK;
    }
    // The duplication's size is the extent of rect, so a monitor left of the primary one, with
    // rect {-1920, 0, 0, 1080}, gives 0 - (-1920) = 1920 by 1080.
    HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown* device,
                                              IDXGIOutputDuplication** duplication) override {
        FakeDxgi& fake = *currentFakeDxgi();
        *duplication = nullptr;
        // Counted ahead of the checks, so refused attempts show up as well.
        ++fake.duplications;
        if (!device) {
            return E_INVALIDARG;
        }
        if (FAILED(fake.duplicateResult)) {
            return fake.duplicateResult;
        }
        *duplication = new FakeDuplication(desc_.rect.right - desc_.rect.left,
                                           desc_.rect.bottom - desc_.rect.top);
        return S_OK;
    }

private:
    FakeOutputDesc desc_;
};

class FakeAdapter final
    : public ComFake<StubDXGIAdapter1<>, IDXGIAdapter1, IDXGIAdapter, IDXGIObject> {
public:
    explicit FakeAdapter(std::vector<FakeOutputDesc> outputs) : outputs_(std::move(outputs)) {}

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override {
        // DXGI_ERROR_NOT_FOUND is how DXGI ends an enumeration; an adapter without outputs gives
        // it at index 0.
        if (index >= outputs_.size()) {
            *output = nullptr;
            return DXGI_ERROR_NOT_FOUND;
        }
        *output = new FakeOutput(outputs_[index]);
        return S_OK;
    }

private:
    std::vector<FakeOutputDesc> outputs_;
};

class FakeFactory final
    : public ComFake<StubDXGIFactory1<>, IDXGIFactory1, IDXGIFactory, IDXGIObject> {
public:
    // The adapter gets its own copy of the output list, so later edits to FakeDxgi do not reach
    // adapters already handed out.
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        const FakeDxgi& fake = *currentFakeDxgi();
        if (index >= fake.adapters.size()) {
            *adapter = nullptr;
            return DXGI_ERROR_NOT_FOUND;
        }
        *adapter = new FakeAdapter(fake.adapters[index]);
        return S_OK;
    }
};

inline HRESULT WINAPI fakeCreateDxgiFactory1(REFIID riid, void** factory) {
    *factory = nullptr;
    if (FAILED(currentFakeDxgi()->factoryResult)) {
        return currentFakeDxgi()->factoryResult;
    }
    auto made = makeFake<FakeFactory>();
    // The caller's reference comes from QueryInterface; the local one is dropped on return.
    return made->QueryInterface(riid, factory);
}

inline HRESULT WINAPI fakeD3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                            HMODULE software, UINT flags,
                                            const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device,
                                            D3D_FEATURE_LEVEL* level,
                                            ID3D11DeviceContext** context) {
    // The arguments are recorded before any check, so a test can inspect them after a failed call
    // too.
    FakeDxgi& fake = *currentFakeDxgi();
    fake.driverType = driverType;
    fake.softwareModule = software;
    fake.deviceFlags = flags;
    fake.featureLevelCount = levels ? levelCount : 0;
    fake.sdkVersion = sdkVersion;
    if (!adapter) {
        return E_INVALIDARG;
    }
    if (FAILED(fake.deviceResult)) {
        return fake.deviceResult;
    }
    // The level is optional, whereas device and context are written unconditionally and must be
    // valid pointers.
    if (level) {
        *level = D3D_FEATURE_LEVEL_11_0;
    }
    *device = new FakeDevice();
    *context = new FakeContext();
    return S_OK;
}

inline DxgiEntryPoints fakeDxgiEntryPoints() {
    return {&fakeCreateDxgiFactory1, &fakeD3D11CreateDevice};
}

// Installs a FakeDxgi for one test.
class FakeDxgiScope {
public:
    // The fake is not owned and must outlive the scope. The destructor clears the pointer instead
    // of restoring an earlier one, so scopes must not be nested.
    explicit FakeDxgiScope(FakeDxgi& fake) { currentFakeDxgi() = &fake; }
    ~FakeDxgiScope() { currentFakeDxgi() = nullptr; }
};

}  // namespace zelk::test
