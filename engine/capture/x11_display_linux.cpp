#include "engine/capture/x11_display_linux.h"

#include <mutex>

#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

namespace {

// Xlib's default prints a message and hands over to the exit handler.
int quietIoError(Display*) {
    return 0;
}

// Xlib's default exit handler ends the process. Returning instead leaves the
// display marked as broken: its requests return at once with failures.
void keepRunning(Display*, void*) {}

}  // namespace

UniqueDisplay openDisplay() {
    static std::once_flag handlersInstalled;
    std::call_once(handlersInstalled, [] {
        XSetIOErrorHandler(&quietIoError);
        installX11ErrorHandler();
    });
    Display* display = XOpenDisplay(nullptr);
    if (display) {
        XSetIOErrorExitHandler(display, &keepRunning, nullptr);
    }
    return UniqueDisplay(display);
}

}  // namespace zelk
