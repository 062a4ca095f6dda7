/*
 * Copies one monitor's image from desktop duplication into the GDI surface. reset finds the
 * output, makes a device on its adapter and starts the duplication; each copy then takes the
 * newest desktop image into a staging texture, maps it for reading and draws it, straight or
 * stretched. The staging texture doubles as the previous image for frames without news. Failures
 * come back as false, and the result code kept in the Duplicator lets copy tell a lost access from
 * other failures.
 */
#include "engine/capture/capture_dxgi_win32.h"

#include <utility>

#include "base/diagnostics_log.h"
#include "engine/capture/frame_scale.h"

using Microsoft::WRL::ComPtr;

namespace zelk {

namespace {

// The first acquire waits for the desktop's current image; afterwards a
// frame without news returns at once and the previous image is reused.
constexpr UINT kFirstFrameTimeoutMs = 80;

DxgiEntryPoints loadSystemDxgi() {
    DxgiEntryPoints entry;
    HMODULE dxgi = LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE d3d11 = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Both stay loaded for the life of the process: the entry points are
    // shared by every capture.
    if (dxgi) {
        entry.createFactory = reinterpret_cast<CreateDxgiFactory1Fn>(
            reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
    }
    if (d3d11) {
        entry.createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            reinterpret_cast<void*>(GetProcAddress(d3d11, "D3D11CreateDevice")));
    }
    return entry;
}

bool sameRect(const RECT& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Copies the acquired desktop image into the staging texture, which is made
// on first use with the image's own description.
bool copyToStaging(Duplicator& duplicator, IDXGIResource* resource) {
    if (!resource) {
        return false;
    }
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(resource->QueryInterface(IID_PPV_ARGS(&texture)))) {
        return false;
    }
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // CopyResource needs both textures alike in size and format, and drawMapped reads four bytes a
    // pixel, so an image that differs, as after a mode change, is refused.
    if (desc.Width != static_cast<UINT>(duplicator.width) ||
        desc.Height != static_cast<UINT>(duplicator.height) ||
        desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM || desc.SampleDesc.Count != 1) {
        return false;
    }
    if (!duplicator.staging) {
        D3D11_TEXTURE2D_DESC staging = desc;
        // A staging texture takes no bind flags, so those of the desktop image are cleared, and
        // the CPU gets read access for Map.
        staging.Usage = D3D11_USAGE_STAGING;
        staging.BindFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging.MiscFlags = 0;
        if (FAILED(duplicator.device->CreateTexture2D(&staging, nullptr, &duplicator.staging)) ||
            !duplicator.staging) {
            duplicator.staging.Reset();
            return false;
        }
    }
    duplicator.context->CopyResource(duplicator.staging.Get(), texture.Get());
    return true;
}

// Takes the next desktop frame into the staging texture when the desktop
// changed. False ends duplication.
bool acquire(Duplicator& duplicator) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    ComPtr<IDXGIResource> resource;
    // Without a staging texture there is nothing to show yet, so the call may wait 80 ms; with one
    // it must not hold up the frame.
    const HRESULT acquired = duplicator.duplication->AcquireNextFrame(
        duplicator.staging ? 0 : kFirstFrameTimeoutMs, &info, &resource);
    if (acquired == DXGI_ERROR_WAIT_TIMEOUT) {
        // Nothing new on the desktop: the previous image stands, if there is
        // one. A timed-out acquire holds no frame, so nothing is released.
        return duplicator.staging != nullptr;
    }
    if (FAILED(acquired)) {
        duplicator.failure = acquired;
        return false;
    }
    duplicator.accumulatedFrames += info.AccumulatedFrames;
    // A zero update time means the pointer fields hold no news, and the last known visibility
    // stays.
    if (info.LastMouseUpdateTime.QuadPart != 0) {
        duplicator.pointerVisible = info.PointerPosition.Visible != FALSE;
    }
    bool copied = true;
    // A frame with no present time only moved the pointer: the image is the
    // one already in the staging texture.
    if (!duplicator.staging || info.LastPresentTime.QuadPart != 0) {
        copied = copyToStaging(duplicator, resource.Get());
    }
    resource.Reset();
    // The frame goes back even when the copy failed, since the next acquire fails while one is
    // still held. The reference to its image is dropped first.
    const HRESULT released = duplicator.duplication->ReleaseFrame();
    if (FAILED(released)) {
        duplicator.failure = released;
    }
    return copied && SUCCEEDED(released);
}

bool drawMapped(const Duplicator& duplicator, const D3D11_MAPPED_SUBRESOURCE& mapped,
                GdiSurface& surface, const Placement& dest) {
    const OutputSize size = surface.size();
    // The pitch becomes a bitmap width in pixels below, so it must divide by 4 and cover a whole
    // row.
    if (mapped.RowPitch % 4 != 0 || mapped.RowPitch < 4u * static_cast<UINT>(duplicator.width) ||
        !mapped.pData) {
        return false;
    }
    if (dest.width <= 0 || dest.height <= 0 || dest.x < 0 || dest.y < 0 ||
        dest.x + dest.width > size.width || dest.y + dest.height > size.height) {
        return false;
    }
    // A direct write needs pending GDI drawing finished first, hence the flush before the copy.
    if (dest.width == duplicator.width && dest.height == duplicator.height) {
        // Unscaled: rows straight into the DIB section, without a GDI pass.
        surface.flush();
        const BgrxImage image{static_cast<const std::uint8_t*>(mapped.pData), duplicator.width,
                              duplicator.height, static_cast<std::int32_t>(mapped.RowPitch)};
        copyBgrx(image, surface.frame(), dest.x, dest.y);
        return true;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The width is the whole row with its padding: for 1366 pixels and a pitch of 5504 bytes it is
    // 1376, while the source rectangle still takes only 1366.
    info.bmiHeader.biWidth = static_cast<LONG>(mapped.RowPitch / 4);
    info.bmiHeader.biHeight = -duplicator.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines =
        StretchDIBits(surface.dc(), dest.x, dest.y, dest.width, dest.height, 0, 0, duplicator.width,
                      duplicator.height, mapped.pData, &info, DIB_RGB_COLORS, SRCCOPY);
    // The blit must be done before the caller unmaps its source pixels or the frame's memory is
    // read.
    GdiFlush();
    return lines > 0;
}

}  // namespace

const DxgiEntryPoints& systemDxgiEntryPoints() {
    // A local static is initialised once, even when several threads ask first.
    static const DxgiEntryPoints entry = loadSystemDxgi();
    return entry;
}

std::unique_ptr<Duplicator> createDuplicator(const DxgiEntryPoints& entry, const Rect& rect,
                                             DuplicatorRefusal* why) {
    DuplicatorRefusal ignored;
    DuplicatorRefusal& refusal = why ? *why : ignored;
    if (!entry.createFactory || !entry.createDevice) {
        refusal = {L"dxgi.dll/d3d11.dll", E_NOINTERFACE};
        return nullptr;
    }
    ComPtr<IDXGIFactory1> factory;
    // A call that succeeds but hands back nothing is reported as E_POINTER, as with the device and
    // the duplication below, so the report does not show success.
    if (const HRESULT hr = entry.createFactory(IID_PPV_ARGS(&factory)); FAILED(hr) || !factory) {
        refusal = {L"CreateDXGIFactory1", FAILED(hr) ? hr : E_POINTER};
        return nullptr;
    }
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC outputDesc{};
    bool found = false;
    // Both loops test found before their Reset, so adapter and output still hold the matching pair
    // afterwards; either enumeration ends at its first answer other than S_OK.
    for (UINT a = 0; !found; ++a) {
        adapter.Reset();
        if (factory->EnumAdapters1(a, &adapter) != S_OK || !adapter) {
            break;
        }
        for (UINT o = 0; !found; ++o) {
            output.Reset();
            if (adapter->EnumOutputs(o, &output) != S_OK || !output) {
                break;
            }
            // Rotated monitors are left to GDI: their duplicated image comes
            // in the panel's own orientation.
            found = SUCCEEDED(output->GetDesc(&outputDesc)) && outputDesc.AttachedToDesktop &&
                    sameRect(outputDesc.DesktopCoordinates, rect) &&
                    outputDesc.Rotation == DXGI_MODE_ROTATION_IDENTITY;
        }
    }
    if (!found) {
        refusal = {L"EnumOutputs", S_FALSE};
        return nullptr;
    }
    ComPtr<IDXGIOutput1> output1;
    if (const HRESULT hr = output.As(&output1); FAILED(hr)) {
        refusal = {L"IDXGIOutput1", hr};
        return nullptr;
    }
    auto duplicator = std::make_unique<Duplicator>();
    // An explicit adapter requires the UNKNOWN driver type. The device has to sit on the adapter
    // that owns the output, or DuplicateOutput refuses it.
    if (const HRESULT hr = entry.createDevice(
            adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
            nullptr, 0, D3D11_SDK_VERSION, &duplicator->device, nullptr, &duplicator->context);
        FAILED(hr) || !duplicator->device || !duplicator->context) {
        refusal = {L"D3D11CreateDevice", FAILED(hr) ? hr : E_POINTER};
        return nullptr;
    }
    if (const HRESULT hr =
            output1->DuplicateOutput(duplicator->device.Get(), &duplicator->duplication);
        FAILED(hr) || !duplicator->duplication) {
        refusal = {L"DuplicateOutput", FAILED(hr) ? hr : E_POINTER};
        return nullptr;
    }
    // The output is unrotated, so its desktop size is also the size copyToStaging expects of every
    // image.
    duplicator->width = outputDesc.DesktopCoordinates.right - outputDesc.DesktopCoordinates.left;
    duplicator->height = outputDesc.DesktopCoordinates.bottom - outputDesc.DesktopCoordinates.top;
    return duplicator;
}

bool copyDuplicated(Duplicator& duplicator, GdiSurface& surface, const Placement& dest) {
    if (!acquire(duplicator)) {
        return false;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Map without flags waits until the GPU has finished CopyResource, so the pixels read are
    // complete.
    if (FAILED(duplicator.context->Map(duplicator.staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
        return false;
    }
    const bool drawn = drawMapped(duplicator, mapped, surface, dest);
    duplicator.context->Unmap(duplicator.staging.Get(), 0);
    return drawn;
}

bool DxgiScreenSource::reset(const Rect& source) {
    // The old duplication goes first, because DXGI refuses to duplicate an output the process is
    // already duplicating.
    duplicator_.reset();
    accessLost_ = false;
    DuplicatorRefusal refusal;
    duplicator_ = createDuplicator(entry_, source, &refusal);
    if (!duplicator_) {
        logEvent("capture.duplication_refused",
                 {logText("call", refusal.step),
                  logCode("code", static_cast<std::uint32_t>(refusal.result))});
    }
    return duplicator_ != nullptr;
}

bool DxgiScreenSource::copy(const Rect&, const Placement& dest) {
    if (!duplicator_) {
        return false;
    }
    // Cleared so that an earlier code cannot pass for this copy's. A wrong image format or a
    // failed map sets no code, so it does not count as lost access.
    duplicator_->failure = S_OK;
    const bool copied = copyDuplicated(*duplicator_, surface_, dest);
    accessLost_ = !copied && duplicator_->failure == DXGI_ERROR_ACCESS_LOST;
    if (!copied) {
        logEvent("capture.duplication_failed",
                 {logCode("code", static_cast<std::uint32_t>(duplicator_->failure))});
    }
    return copied;
}

bool DxgiScreenSource::pointerVisible() const {
    return !duplicator_ || duplicator_->pointerVisible;
}

// Reading takes the count: after 3 and 2 accumulated frames it answers 5, and 0 if asked again at
// once.
std::int64_t DxgiScreenSource::takeDesktopFrames() {
    return duplicator_ ? std::exchange(duplicator_->accumulatedFrames, 0) : 0;
}

}  // namespace zelk
