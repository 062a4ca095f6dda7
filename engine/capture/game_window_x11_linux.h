#pragma once

#include "engine/capture/game_window.h"
#include "engine/capture/x11_display_linux.h"

namespace zelk {

// The game-window questions answered from the window manager's EWMH
// properties: _NET_ACTIVE_WINDOW, _NET_WM_PID, WM_STATE, WM_TRANSIENT_FOR.
// Window handles are X window ids.
class X11WindowQueries final : public WindowQueries {
public:
    X11WindowQueries();
    ~X11WindowQueries() override;

    WindowHandle foregroundWindow() override;
    std::uint32_t processId(WindowHandle window) override;
    bool minimized(WindowHandle window) override;
    bool visible(WindowHandle window) override;
    WindowHandle rootOwner(WindowHandle window) override;
    MonitorHandle monitorOf(WindowHandle window) override;

private:
    bool open();

    UniqueDisplay display_;
};

}  // namespace zelk
