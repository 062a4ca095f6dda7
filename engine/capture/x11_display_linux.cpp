#include "engine/capture/x11_display_linux.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/capture/x11_error_trap_linux.h"

namespace zelk {

namespace {

// The displays whose connection broke; a handful at most, one per capture
// part that was open when the server went.
std::mutex lostLock;
std::vector<Display*> lostDisplays;

// Xlib's default prints a message and hands over to the exit handler.
int quietIoError(Display* display) {
    std::lock_guard guard(lostLock);
    if (std::find(lostDisplays.begin(), lostDisplays.end(), display) == lostDisplays.end()) {
        lostDisplays.push_back(display);
    }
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

bool connectionLost(Display* display) {
    std::lock_guard guard(lostLock);
    return std::find(lostDisplays.begin(), lostDisplays.end(), display) != lostDisplays.end();
}

void closeDisplay(Display* display) {
    {
        // Before the close: the address may be handed out again at once.
        std::lock_guard guard(lostLock);
        std::erase(lostDisplays, display);
    }
    XCloseDisplay(display);
}

bool pointerPosition(Display* display, int& x, int& y) {
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                         &windowY, &buttons) != 0;
}

}  // namespace zelk
