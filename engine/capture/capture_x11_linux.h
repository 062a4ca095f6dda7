#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/capture/composed_frame.h"
#include "engine/capture/frame_scale.h"
#include "engine/capture/screen_capture.h"
#include "engine/capture/x11_display_linux.h"

namespace zelk {

// Copies the monitor's rectangle of the root window through MIT-SHM (one
// shared image, no copy through the socket), or with plain XGetImage where
// shared memory is not available (a display on another machine).
class X11ScreenSource final : public ScreenSource {
public:
    explicit X11ScreenSource(ComposedFrame& surface);
    ~X11ScreenSource() override;

    bool reset(const Rect& source) override;
    void release() override;
    bool copy(const Rect& source, const Placement& dest) override;
    void setScaleFilter(ScaleFilter filter) override { filter_ = filter; }

    // Whether the last copy went through shared memory.
    bool sharedMemory() const { return static_cast<bool>(shmImage_); }

private:
    void open(const Rect& source);
    void attachSharedImage(std::int32_t width, std::int32_t height);
    void detachSharedImage();
    XImage* read(const Rect& source);
    BgrxImage asBgrx(XImage* image);

    ComposedFrame& surface_;
    UniqueDisplay display_;
    Rect opened_;
    XShmSegmentInfo shm_{};
    UniqueXImage shmImage_;
    UniqueXImage plainImage_;
    std::vector<std::uint8_t> converted_;
    ScaleFilter filter_ = ScaleFilter::Smooth;
};

// createScreenCapture on X11, reached through the platform's table.
std::unique_ptr<ScreenCapture> createX11ScreenCapture(const Rect& source, OutputSize size,
                                                      bool compatible);

}  // namespace zelk
