#pragma once

#include "engine/capture/composed_frame.h"
#include "engine/capture/cursor_blend.h"
#include "engine/capture/cursor_scale.h"
#include "engine/capture/screen_capture.h"
#include "engine/capture/x11_display_linux.h"

namespace zelk {

// Draws the X pointer. The image is fetched only when XFixes reports a new
// cursor; each frame asks only for the position.
class X11CursorOverlay final : public CursorOverlay {
public:
    explicit X11CursorOverlay(ComposedFrame& surface);
    ~X11CursorOverlay() override;

    void draw(const Rect& source, const Placement& dest) override;
    void reset() override;

private:
    bool open();
    bool refresh();

    ComposedFrame& surface_;
    UniqueDisplay display_;
    int fixesEvent_ = 0;
    bool cached_ = false;
    CursorImage image_;
};

}  // namespace zelk
