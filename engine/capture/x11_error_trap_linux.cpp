#include "engine/capture/x11_error_trap_linux.h"

#include <mutex>

namespace zelk {

namespace {

thread_local X11ErrorTrap* activeTrap = nullptr;
std::once_flag handlerInstalled;

}  // namespace

// Errors outside a trap are dropped: Xlib's default handler would end the
// process (and with it the recording, its files unfinished) for a request
// whose answer nobody reads.
int trapX11Error(Display* display, XErrorEvent*) {
    for (X11ErrorTrap* trap = activeTrap; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            trap->failed_ = true;
            return 0;
        }
    }
    return 0;
}

// Waits for the server's answer to every request sent so far, unless the last
// request had an answer already (XShmGetImage, XQueryPointer): then every
// error it could cause has arrived, and a round trip more would only cost a
// wake-up.
static void syncIfPending(Display* display) {
    if (LastKnownRequestProcessed(display) + 1 < NextRequest(display)) {
        XSync(display, False);
    }
}

void installX11ErrorHandler() {
    std::call_once(handlerInstalled, [] { XSetErrorHandler(&trapX11Error); });
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    installX11ErrorHandler();
    activeTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors of requests still in flight belong to this trap, not to whoever
    // comes next.
    syncIfPending(display_);
    activeTrap = outer_;
}

bool X11ErrorTrap::failed() {
    syncIfPending(display_);
    const bool failed = failed_;
    failed_ = false;
    return failed;
}

}  // namespace zelk
