/*
 * Draws the Windows pointer onto a GDI surface, keeping a private copy of the last cursor together
 * with its hotspot and size. draw() asks for the cursor's state, leaves if it is hidden or off the
 * captured rectangle, refreshes the copy through useCursor() when the handle has changed, and
 * scales it into place.
 */
#include "engine/capture/cursor_win32.h"

namespace zelk {

Win32CursorOverlay::Win32CursorOverlay(GdiSurface& surface, CursorInfoQuery query)
    : surface_(surface), query_(std::move(query)) {
    if (!query_) {
        query_ = [](CURSORINFO& info) { return GetCursorInfo(&info) != FALSE; };
    }
}

Win32CursorOverlay::~Win32CursorOverlay() = default;

void Win32CursorOverlay::reset() {
    icon_.reset();
    sourceCursor_ = nullptr;
}

bool Win32CursorOverlay::cache(HCURSOR handle) {
    UniqueIcon copy(CopyIcon(handle));
    if (!copy) {
        return false;
    }
    ICONINFO info{};
    if (!GetIconInfo(copy.get(), &info)) {
        return false;
    }
    // GetIconInfo hands out bitmaps of its own, deleted here on every path.
    const UniqueBitmap colour(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    // Without a colour bitmap the mask is measured instead, and cursorImageSize() halves its
    // height.
    const HBITMAP bitmap = colour ? colour.get() : mask.get();
    BITMAP metrics{};
    if (!bitmap || GetObjectW(bitmap, sizeof(metrics), &metrics) == 0) {
        return false;
    }
    const CursorSize size = cursorImageSize(metrics.bmWidth, metrics.bmHeight, bool(colour));
    if (size.width <= 0 || size.height <= 0) {
        return false;
    }
    // The cache changes only after every check has passed, so a failure leaves the old icon,
    // handle and metrics matching each other.
    icon_ = std::move(copy);
    sourceCursor_ = handle;
    hotspotX_ = static_cast<std::int32_t>(info.xHotspot);
    hotspotY_ = static_cast<std::int32_t>(info.yHotspot);
    size_ = size;
    return true;
}

bool Win32CursorOverlay::useCursor(HCURSOR handle) {
    // The handle alone is not enough: icon_ must also hold a copy.
    return (handle == sourceCursor_ && icon_) || cache(handle);
}

void Win32CursorOverlay::draw(const Rect& source, const Placement& dest) {
    CURSORINFO info{};
    // GetCursorInfo requires the structure size to be filled in beforehand.
    info.cbSize = sizeof(info);
    if (!query_(info) || !info.hCursor ||
        !cursorDrawable(info.flags, info.ptScreenPos.x, info.ptScreenPos.y, source)) {
        return;
    }
    // A cursor that cannot be copied or measured (a game's broken custom
    // cursor) is shown as the standard arrow rather than not at all.
    if (!useCursor(info.hCursor)) {
        const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
        // The arrow goes through the same cache, so the hotspot and size used below are the
        // arrow's own.
        if (!arrow || !useCursor(arrow)) {
            return;
        }
    }
    const Placement placed = cursorPlacement(info.ptScreenPos.x, info.ptScreenPos.y, hotspotX_,
                                             hotspotY_, size_, source, dest);
    DrawIconEx(surface_.dc(), placed.x, placed.y, icon_.get(), placed.width, placed.height, 0,
               nullptr, DI_NORMAL);
}

}  // namespace zelk
