/*
 * Holds the frame's pixels as a GDI bitmap and blits the screen into them. The surface keeps its
 * bitmap selected until it is destroyed, so blits through the device context and direct users of
 * frame() share the same memory. The screen source borrows that surface and keeps its own screen
 * context between copies. Setup and blit failures are raised instead of being answered with false.
 */
#include "engine/capture/capture_gdi_win32.h"

#include "base/failure.h"

namespace zelk {

GdiSurface::GdiSurface(OutputSize size) : size_(size) {
    if (size.width <= 0 || size.height <= 0) {
        fail(kMessageCaptureSetup);
    }
    memDc_.reset(CreateCompatibleDC(nullptr));
    if (!memDc_) {
        fail(kMessageCaptureSetup);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // negative: rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    dib_.reset(CreateDIBSection(memDc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
    if (!dib_ || !bits_) {
        fail(kMessageCaptureSetup);
    }
    // The bitmap that was selected before is kept, since the destructor must select it back to
    // free ours.
    oldBitmap_ = SelectObject(memDc_.get(), dib_.get());
    if (!oldBitmap_ || oldBitmap_ == HGDI_ERROR) {
        oldBitmap_ = nullptr;
        fail(kMessageCaptureSetup);
    }
    setStretchMode(ScaleFilter::Smooth);
}

GdiSurface::~GdiSurface() {
    // The DIB section can only be deleted once it is no longer selected.
    if (oldBitmap_) {
        SelectObject(memDc_.get(), oldBitmap_);
    }
    dib_.reset();
    memDc_.reset();
}

FrameBuffer GdiSurface::frame() {
    return {static_cast<std::uint8_t*>(bits_), size_.width, size_.height, frameStride(size_.width)};
}

void GdiSurface::setStretchMode(ScaleFilter filter) {
    if (filter == ScaleFilter::Smooth) {
        SetStretchBltMode(memDc_.get(), HALFTONE);
        SetBrushOrgEx(memDc_.get(), 0, 0, nullptr);
    } else {
        SetStretchBltMode(memDc_.get(), COLORONCOLOR);
    }
}

bool GdiScreenSource::reset(const Rect&) {
    // The screen context is taken again on the first copy.
    screenDc_.reset();
    return true;
}

bool GdiScreenSource::copy(const Rect& source, const Placement& dest) {
    if (!screenDc_) {
        // Null asks for the whole screen, so source's left and top are desktop coordinates and may
        // be negative.
        screenDc_.reset(GetDC(nullptr));
        if (!screenDc_) {
            fail(kMessageScreenUnavailable);
        }
    }
    const OutputSize size = surface_.size();
    BOOL copied = FALSE;
    // Equal sizes fill the whole frame one to one without dest; a 1920x1080 source for a 1280x720
    // frame is stretched into dest.
    if (source.width() == size.width && source.height() == size.height) {
        copied = BitBlt(surface_.dc(), 0, 0, size.width, size.height, screenDc_.get(), source.left,
                        source.top, SRCCOPY);
    } else {
        copied = StretchBlt(surface_.dc(), dest.x, dest.y, dest.width, dest.height, screenDc_.get(),
                            source.left, source.top, source.width(), source.height(), SRCCOPY);
    }
    if (!copied) {
        fail(kMessageScreenUnavailable);
    }
    return true;
}

}  // namespace zelk
