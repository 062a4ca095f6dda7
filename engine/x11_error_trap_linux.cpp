/*
 * Catches X protocol errors per thread and display: live traps form a chain through outer_, and
 * one process-wide handler marks the innermost match.
 */
#include "engine/x11_error_trap_linux.h"

#include <mutex>

namespace zelk {

namespace {

thread_local X11ErrorTrap* activeTrap = nullptr;
XErrorHandler previousHandler = nullptr;
std::once_flag handlerInstalled;

}  // namespace

// With a trap on display B inside one on A, an error from A skips B's and marks A's.
int trapX11Error(Display* display, XErrorEvent* event) {
    for (X11ErrorTrap* trap = activeTrap; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            trap->failed_ = true;
            return 0;
        }
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    std::call_once(handlerInstalled, [] { previousHandler = XSetErrorHandler(&trapX11Error); });
    activeTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors of requests still in flight belong to this trap, not to whoever
    // comes next.
    XSync(display_, False);
    activeTrap = outer_;
}

// XSync waits until pending errors have arrived; clearing the flag makes the next call cover only
// later requests.
bool X11ErrorTrap::failed() {
    XSync(display_, False);
    const bool failed = failed_;
    failed_ = false;
    return failed;
}

}  // namespace zelk
