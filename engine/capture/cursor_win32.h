#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "base/gdi_handles_win32.h"
#include "engine/capture/capture_gdi_win32.h"
#include "engine/capture/cursor_scale.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// GetCursorInfo by default; tests hand in a pointer of their own.
using CursorInfoQuery = std::function<bool(CURSORINFO& info)>;

// Draws the pointer with DrawIconEx. The icon copy and its bitmap metrics are
// cached per cursor handle: the same cursor is drawn many times a second, and
// only a change of handle costs the copy and the bitmap queries.
class Win32CursorOverlay final : public CursorOverlay {
public:
    explicit Win32CursorOverlay(GdiSurface& surface, CursorInfoQuery query = {});
    ~Win32CursorOverlay() override;

    void draw(const Rect& source, const Placement& dest) override;
    void reset() override;

private:
    bool useCursor(HCURSOR handle);
    bool cache(HCURSOR handle);

    GdiSurface& surface_;
    CursorInfoQuery query_;
    HCURSOR sourceCursor_ = nullptr;
    UniqueIcon icon_;
    std::int32_t hotspotX_ = 0;
    std::int32_t hotspotY_ = 0;
    CursorSize size_;
};

}  // namespace zelk
