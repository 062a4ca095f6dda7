#pragma once

#include <cstdint>
#include <vector>

#include "engine/capture/cursor_scale.h"
#include "engine/capture/memory_surface.h"
#include "engine/capture/screen_capture.h"
#include "engine/capture/x11_display_linux.h"

namespace zelk {

// The pointer image as XFixes gives it: premultiplied ARGB, one 32-bit value
// per pixel, with its hotspot.
struct CursorImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hotspotX = 0;
    std::int32_t hotspotY = 0;
    std::vector<std::uint32_t> pixels;
};

// Blends the image over the frame at `placed`, scaled to its size by picking
// the nearest image pixel, clipped to the frame.
void blendCursor(const CursorImage& image, const FrameBuffer& frame, const Placement& placed);

// Draws the X pointer. The image is fetched only when XFixes reports a new
// cursor; each frame asks only for the position.
class X11CursorOverlay final : public CursorOverlay {
public:
    explicit X11CursorOverlay(MemorySurface& surface);
    ~X11CursorOverlay() override;

    void draw(const Rect& source, const Placement& dest) override;
    void reset() override;

private:
    bool open();
    bool refresh();

    MemorySurface& surface_;
    UniqueDisplay display_;
    int fixesEvent_ = 0;
    bool cached_ = false;
    CursorImage image_;
};

}  // namespace zelk
