/*
 * Answers the window questions over one X connection, which the first query opens and the later
 * ones share through display_. A query turns the handle back into an X window id, sets up an
 * X11ErrorTrap and only then sends its requests, since the windows belong to other clients and an
 * id can go stale at any moment. Most facts come from window properties read by longProperty, the
 * rest from window attributes and the transient hint. A query that cannot get its data falls back
 * to a neutral answer: null, 0, false, or for rootOwner the window it was given.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "engine/capture/game_window_x11_linux.h"
#include "engine/capture/monitors_x11_linux.h"
#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

namespace {

Window toWindow(WindowHandle handle) {
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(handle));
}

WindowHandle toHandle(Window window) {
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window));
}

// The 32-bit items of a window property (Xlib returns them in longs).
std::vector<unsigned long> longProperty(Display* display, Window window, const char* name,
                                        Atom type) {
    std::vector<unsigned long> items;
    // With True the atom is only looked up, not created. None means no client has ever used the
    // name, so no window can carry the property.
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return items;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads from offset 0 at most 64 items, so a longer property is cut there. A property of
    // another type than asked for succeeds with a count of 0 and ends as an empty list.
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Format 32 means an array of C longs, 8 bytes each on 64-bit Linux, so stepping through
        // it as 32-bit integers would read wrong values.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    // Xlib can hand out a buffer even when there are no items or the format is not 32, so the
    // release does not depend on the test above.
    if (data) {
        XFree(data);
    }
    return items;
}

}  // namespace

X11WindowQueries::X11WindowQueries() = default;

X11WindowQueries::~X11WindowQueries() = default;

// Does nothing once connected. After a failed attempt display_ stays null and the next query tries
// again.
bool X11WindowQueries::open() {
    if (!display_) {
        display_ = openDisplay();
    }
    return display_ != nullptr;
}

WindowHandle X11WindowQueries::foregroundWindow() {
    if (!open()) {
        return nullptr;
    }
    X11ErrorTrap trap(display_.get());
    const auto active = longProperty(display_.get(), DefaultRootWindow(display_.get()),
                                     "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.empty() || trap.failed()) {
        return nullptr;
    }
    // A window manager reports id 0 when no window has the focus; that becomes a null handle, the
    // same answer as a missing property.
    return toHandle(active.front());
}

std::uint32_t X11WindowQueries::processId(WindowHandle window) {
    if (!window || !open()) {
        return 0;
    }
    X11ErrorTrap trap(display_.get());
    const auto pid = longProperty(display_.get(), toWindow(window), "_NET_WM_PID", XA_CARDINAL);
    // The property is optional and set by the client. Without it the answer is 0, which
    // gameWindowInFront never matches because it rejects a gamePid of 0 first.
    if (pid.empty() || trap.failed()) {
        return 0;
    }
    return static_cast<std::uint32_t>(pid.front());
}

bool X11WindowQueries::minimized(WindowHandle window) {
    if (!window || !open()) {
        return false;
    }
    Display* display = display_.get();
    X11ErrorTrap trap(display);
    // The atom serves twice, as the name of the property and as its type. Either this ICCCM state
    // or the EWMH hidden flag below is enough to count as minimised.
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    if (wmState != None) {
        const auto state = longProperty(display, toWindow(window), "WM_STATE", wmState);
        if (!state.empty() && state.front() == IconicState) {
            return true;
        }
    }
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", True);
    if (hidden == None) {
        return false;
    }
    for (const unsigned long atom :
         longProperty(display, toWindow(window), "_NET_WM_STATE", XA_ATOM)) {
        if (atom == hidden) {
            return true;
        }
    }
    return false;
}

bool X11WindowQueries::visible(WindowHandle window) {
    if (!window || !open()) {
        return false;
    }
    X11ErrorTrap trap(display_.get());
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes(display_.get(), toWindow(window), &attributes) != 0;
    // IsViewable requires the window and all its ancestors to be mapped, so a mapped window inside
    // an unmapped frame is not visible.
    return read && !trap.failed() && attributes.map_state == IsViewable;
}

WindowHandle X11WindowQueries::rootOwner(WindowHandle window) {
    if (!window || !open()) {
        return window;
    }
    X11ErrorTrap trap(display_.get());
    // Follows WM_TRANSIENT_FOR upwards until a window has no hint, names None or names itself. A
    // dialog pointing to a settings window that points to the game ends at the game; an unowned
    // window ends at itself.
    Window current = toWindow(window);
    // Owner chains are short; the bound guards against a loop of hints.
    for (int step = 0; step < 32; ++step) {
        Window owner = None;
        if (!XGetTransientForHint(display_.get(), current, &owner) || owner == None ||
            owner == current) {
            break;
        }
        current = owner;
    }
    trap.failed();
    return toHandle(current);
}

MonitorHandle X11WindowQueries::monitorOf(WindowHandle window) {
    if (!window || !open()) {
        return nullptr;
    }
    Display* display = display_.get();
    X11ErrorTrap trap(display);
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0;
    int y = 0;
    // The attributes give a position relative to the parent, often the window manager's frame, so
    // the window's own origin is translated to root coordinates, the space of the monitor
    // rectangles.
    if (!XGetWindowAttributes(display, toWindow(window), &attributes) ||
        !XTranslateCoordinates(display, toWindow(window), DefaultRootWindow(display), 0, 0, &x, &y,
                               &child) ||
        trap.failed()) {
        return nullptr;
    }
    // The centre decides for a window across two monitors: at x = 1800 and 400 wide the centre is
    // 2000, which lies on a monitor starting at 1920.
    const int centreX = x + attributes.width / 2;
    const int centreY = y + attributes.height / 2;
    const std::vector<MonitorInfo> monitors = listMonitors(display);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& rect = monitors[i].rect;
        // Right and bottom are exclusive, so a centre at 1920 belongs to the right one of two
        // adjoining monitors, not to both.
        if (centreX >= rect.left && centreX < rect.right && centreY >= rect.top &&
            centreY < rect.bottom) {
            // Any non-null value that names the monitor will do.
            return reinterpret_cast<MonitorHandle>(i + 1);
        }
    }
    return nullptr;
}

}  // namespace zelk
