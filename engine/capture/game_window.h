#pragma once

#include <cstdint>

#include "base/platform_types.h"

namespace zelk {

// A monitor as the window system names it (HMONITOR on Windows); null = none.
using MonitorHandle = void*;

// What the game-window test asks the window system.
class WindowQueries {
public:
    virtual ~WindowQueries() = default;
    virtual WindowHandle foregroundWindow() = 0;
    // 0 when the window is gone.
    virtual std::uint32_t processId(WindowHandle window) = 0;
    virtual bool minimized(WindowHandle window) = 0;
    virtual bool visible(WindowHandle window) = 0;
    // The top of the window's owner chain (the window itself when unowned).
    virtual WindowHandle rootOwner(WindowHandle window) = 0;
    // The monitor the window lies on, null when it lies on none.
    virtual MonitorHandle monitorOf(WindowHandle window) = 0;
};

// The followed game is in front when the foreground window is the game window
// or one of its owned windows (a dialog of the game) on the game's monitor,
// the game window is shown and not minimised, and both belong to `gamePid`.
bool gameWindowInFront(WindowQueries& windows, WindowHandle gameWindow, std::uint32_t gamePid);

}  // namespace zelk
