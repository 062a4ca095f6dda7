#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>

#include "engine/capture/capture_gdi_win32.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

using CreateDxgiFactory1Fn = HRESULT(WINAPI*)(REFIID riid, void** factory);

// The two entry points desktop duplication starts from. Tests hand in their
// own to drive the duplication path with fake COM objects.
struct DxgiEntryPoints {
    CreateDxgiFactory1Fn createFactory = nullptr;
    PFN_D3D11_CREATE_DEVICE createDevice = nullptr;
};

// dxgi.dll and d3d11.dll loaded from the system folder only (never from the
// program's folder or the current one), once per process; a missing library
// or function leaves its entry null.
const DxgiEntryPoints& systemDxgiEntryPoints();

// The desktop duplication objects of one monitor.
struct Duplicator {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGIOutputDuplication> duplication;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;  // made on the first frame
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool pointerVisible = true;
    std::int64_t accumulatedFrames = 0;
    HRESULT failure = S_OK;  // what the duplication answered when it failed
};

// Why createDuplicator gave no duplication: the step that refused and its
// result code (S_FALSE when no attached, unrotated output has exactly the
// rectangle), for the self-test's report.
struct DuplicatorRefusal {
    const wchar_t* step = L"";
    HRESULT result = S_OK;
};

// Duplication of the desktop output whose coordinates equal `rect` exactly,
// unrotated; null when there is none or any step fails (then `why`, when
// given, names the step).
std::unique_ptr<Duplicator> createDuplicator(const DxgiEntryPoints& entry, const Rect& rect,
                                             DuplicatorRefusal* why = nullptr);

// One frame through duplication into `dest` of the surface. False when
// duplication failed (access lost, mode change, no image yet, an unexpected
// format, a failed map): the caller stops using it.
bool copyDuplicated(Duplicator& duplicator, GdiSurface& surface, const Placement& dest);

// Desktop duplication as a screen source: preferred over GDI where it works.
class DxgiScreenSource final : public ScreenSource {
public:
    DxgiScreenSource(GdiSurface& surface, const DxgiEntryPoints& entry)
        : surface_(surface), entry_(entry) {}

    bool reset(const Rect& source) override;
    void release() override { duplicator_.reset(); }
    bool copy(const Rect& source, const Placement& dest) override;
    void setScaleFilter(ScaleFilter filter) override { surface_.setStretchMode(filter); }
    bool pointerVisible() const override;
    bool duplicating() const override { return duplicator_ != nullptr; }
    std::int64_t takeDesktopFrames() override;
    // DXGI_ERROR_ACCESS_LOST: a secure desktop, a full-screen switch or a
    // mode change took the desktop away for a moment.
    bool failurePasses() const override { return accessLost_; }

private:
    GdiSurface& surface_;
    DxgiEntryPoints entry_;
    std::unique_ptr<Duplicator> duplicator_;
    bool accessLost_ = false;
};

}  // namespace zelk
