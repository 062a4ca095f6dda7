#include "engine/capture/game_window.h"

namespace zelk {

bool gameWindowInFront(WindowQueries& windows, WindowHandle gameWindow, std::uint32_t gamePid) {
    const WindowHandle foreground = windows.foregroundWindow();
    if (!foreground || !gameWindow || gamePid == 0) {
        return false;
    }
    if (windows.minimized(gameWindow) || !windows.visible(gameWindow)) {
        return false;
    }
    if (windows.processId(gameWindow) != gamePid || windows.processId(foreground) != gamePid) {
        return false;
    }
    if (foreground == gameWindow) {
        return true;
    }
    // A dialog the game opened (settings, a launcher prompt) keeps the
    // recording going only while it sits on the recorded monitor.
    if (windows.rootOwner(foreground) != gameWindow) {
        return false;
    }
    const MonitorHandle monitor = windows.monitorOf(gameWindow);
    return monitor && windows.monitorOf(foreground) == monitor;
}

}  // namespace zelk
