#pragma once

#include <windows.h>

#include "base/gdi_handles_win32.h"
#include "engine/capture/output_size.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// The frame as a 24-bit top-down DIB section selected into a memory device
// context, so that GDI blits and the encoders share the same pixels.
class GdiSurface final : public CaptureSurface {
public:
    // Raises "Не удалось подготовить захват экрана." when the context, the DIB
    // section or its selection fails.
    explicit GdiSurface(OutputSize size);
    ~GdiSurface() override;
    GdiSurface(const GdiSurface&) = delete;
    GdiSurface& operator=(const GdiSurface&) = delete;

    FrameBuffer frame() override;
    void flush() override { GdiFlush(); }

    HDC dc() const { return memDc_.get(); }
    OutputSize size() const { return size_; }
    // HALFTONE (with the brush origin reset, as HALFTONE requires) or
    // COLORONCOLOR for every stretch into the frame.
    void setStretchMode(ScaleFilter filter);

private:
    OutputSize size_;
    UniqueMemoryDc memDc_;
    UniqueBitmap dib_;
    HGDIOBJ oldBitmap_ = nullptr;
    void* bits_ = nullptr;
};

// Copies the monitor from the screen's device context: BitBlt when the monitor
// has the frame's size, StretchBlt into the destination area otherwise.
class GdiScreenSource final : public ScreenSource {
public:
    explicit GdiScreenSource(GdiSurface& surface) : surface_(surface) {}

    bool reset(const Rect& source) override;
    void release() override { screenDc_.reset(); }
    // Raises "Экран недоступен. …" when the screen context or the blit fails.
    bool copy(const Rect& source, const Placement& dest) override;
    void setScaleFilter(ScaleFilter filter) override { surface_.setStretchMode(filter); }

private:
    GdiSurface& surface_;
    UniqueScreenDc screenDc_;
};

}  // namespace zelk
