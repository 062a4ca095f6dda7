#include "engine/capture/cursor_x11_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

void blendCursor(const CursorImage& image, const FrameBuffer& frame, const Placement& placed) {
    if (image.width <= 0 || image.height <= 0 || placed.width <= 0 || placed.height <= 0) {
        return;
    }
    const std::int32_t top = std::max(0, -placed.y);
    const std::int32_t bottom = std::min(placed.height, frame.height - placed.y);
    const std::int32_t left = std::max(0, -placed.x);
    const std::int32_t right = std::min(placed.width, frame.width - placed.x);
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::int64_t sourceY = static_cast<std::int64_t>(y) * image.height / placed.height;
        const std::uint32_t* in = image.pixels.data() + sourceY * image.width;
        std::uint8_t* out = frame.row(placed.y + y);
        for (std::int32_t x = left; x < right; ++x) {
            const std::uint32_t pixel =
                in[static_cast<std::int64_t>(x) * image.width / placed.width];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0) {
                continue;
            }
            std::uint8_t* target = out + static_cast<std::ptrdiff_t>(placed.x + x) * 3;
            const std::uint32_t keep = 255 - alpha;
            for (int c = 0; c < 3; ++c) {
                // Premultiplied: colour + background × (1 − alpha).
                const std::uint32_t colour = (pixel >> (8 * c)) & 0xFF;
                target[c] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, colour + (target[c] * keep + 127) / 255));
            }
        }
    }
}

X11CursorOverlay::X11CursorOverlay(MemorySurface& surface) : surface_(surface) {}

X11CursorOverlay::~X11CursorOverlay() = default;

void X11CursorOverlay::reset() {
    cached_ = false;
    image_ = {};
}

bool X11CursorOverlay::open() {
    if (display_) {
        return true;
    }
    UniqueDisplay display = openDisplay();
    int error = 0;
    if (!display || !XFixesQueryExtension(display.get(), &fixesEvent_, &error)) {
        return false;
    }
    // Cursor-change events tell when the image must be fetched again.
    XFixesSelectCursorInput(display.get(), DefaultRootWindow(display.get()),
                            XFixesDisplayCursorNotifyMask);
    display_ = std::move(display);
    cached_ = false;
    return true;
}

bool X11CursorOverlay::refresh() {
    Display* display = display_.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == fixesEvent_ + XFixesCursorNotify) {
            cached_ = false;
        }
    }
    if (cached_) {
        return true;
    }
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor) {
        return false;
    }
    image_.width = cursor->width;
    image_.height = cursor->height;
    image_.hotspotX = cursor->xhot;
    image_.hotspotY = cursor->yhot;
    // Xlib hands the 32-bit pixels over in longs.
    image_.pixels.assign(static_cast<std::size_t>(cursor->width) * cursor->height, 0);
    for (std::size_t i = 0; i < image_.pixels.size(); ++i) {
        image_.pixels[i] = static_cast<std::uint32_t>(cursor->pixels[i]);
    }
    XFree(cursor);
    cached_ = image_.width > 0 && image_.height > 0;
    return cached_;
}

void X11CursorOverlay::draw(const Rect& source, const Placement& dest) {
    // Every failure is silent: the frame goes out without a pointer.
    if (!open()) {
        return;
    }
    X11ErrorTrap trap(display_.get());
    if (!refresh()) {
        return;
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &x, &y,
                       &windowX, &windowY, &buttons)) {
        return;
    }
    if (!cursorDrawable(kCursorShowing, x, y, source)) {
        return;
    }
    const Placement placed = cursorPlacement(x, y, image_.hotspotX, image_.hotspotY,
                                             {image_.width, image_.height}, source, dest);
    blendCursor(image_, surface_.frame(), placed);
}

}  // namespace zelk
