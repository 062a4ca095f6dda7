/*
 * Puts the X pointer on a ComposedFrame, using a display connection of its own. The first draw()
 * opens that connection and subscribes to cursor changes; each one then handles waiting events,
 * fetches the image again if one reported a change, and asks for the position. The surface may
 * keep only the address of image_, which therefore has to stay unchanged until the frame has been
 * read.
 */
#include "engine/capture/cursor_x11_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

X11CursorOverlay::X11CursorOverlay(ComposedFrame& surface) : surface_(surface) {}

X11CursorOverlay::~X11CursorOverlay() = default;

void X11CursorOverlay::reset() {
    // Only the image is dropped; the connection and its event subscription stay.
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
    // Stored only once XFixes is known to be there, so after a failure display_ is still empty and
    // the next draw tries again.
    display_ = std::move(display);
    cached_ = false;
    return true;
}

bool X11CursorOverlay::refresh() {
    Display* display = display_.get();
    // XNextEvent blocks on an empty queue, so it is called only while events are waiting.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // The server assigns extension event numbers at run time, hence the base from
        // XFixesQueryExtension.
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
    // An empty image does not count as cached, so the next draw fetches it again.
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
    int x = 0;
    int y = 0;
    if (!pointerPosition(display_.get(), x, y)) {
        return;
    }
    // No state flags are read here, so the pointer is passed as showing and only the position
    // decides.
    if (!cursorDrawable(kCursorShowing, x, y, source)) {
        return;
    }
    const Placement placed = cursorPlacement(x, y, image_.hotspotX, image_.hotspotY,
                                             {image_.width, image_.height}, source, dest);
    surface_.drawCursor(image_, placed);
}

}  // namespace zelk
