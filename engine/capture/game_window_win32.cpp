/*
 * Passes each question to a single user32 call and keeps no state, so every answer describes the
 * moment of its call.
 */
#include <windows.h>

#include "engine/capture/game_window_win32.h"

namespace zelk {

namespace {

HWND toHwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

}  // namespace

WindowHandle Win32WindowQueries::foregroundWindow() {
    return GetForegroundWindow();
}

std::uint32_t Win32WindowQueries::processId(WindowHandle window) {
    DWORD pid = 0;
    // The return value is the thread id, 0 for an invalid handle.
    if (!GetWindowThreadProcessId(toHwnd(window), &pid)) {
        return 0;
    }
    return pid;
}

bool Win32WindowQueries::minimized(WindowHandle window) {
    return IsIconic(toHwnd(window)) != FALSE;
}

bool Win32WindowQueries::visible(WindowHandle window) {
    return IsWindowVisible(toHwnd(window)) != FALSE;
}

WindowHandle Win32WindowQueries::rootOwner(WindowHandle window) {
    return GetAncestor(toHwnd(window), GA_ROOTOWNER);
}

MonitorHandle Win32WindowQueries::monitorOf(WindowHandle window) {
    // The flag gives null for a window off every monitor; the nearest-monitor default would name
    // one it does not touch.
    return MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONULL);
}

}  // namespace zelk
