#pragma once

#include <X11/Xlib.h>

namespace zelk {

// Catches the X protocol errors of one display on this thread while it lives.
// Xlib's default handler ends the process on any error, and an error is
// normal here: a monitor rectangle that no longer fits the root window after a
// mode change, a window that closed between two queries. Errors of other
// displays, and errors outside any trap, are dropped.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to handle every request sent so far and tells
    // whether any of them failed since the trap was set (or last asked).
    bool failed();

private:
    Display* display_;
    X11ErrorTrap* outer_;
    bool failed_ = false;

    friend int trapX11Error(Display*, XErrorEvent*);
};

// Installs the process's X error handler (once), which the traps report to.
void installX11ErrorHandler();

}  // namespace zelk
