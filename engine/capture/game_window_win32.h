#pragma once

#include "engine/capture/game_window.h"

namespace zelk {

// The game-window questions answered by the window manager of Windows.
class Win32WindowQueries final : public WindowQueries {
public:
    WindowHandle foregroundWindow() override;
    std::uint32_t processId(WindowHandle window) override;
    bool minimized(WindowHandle window) override;
    bool visible(WindowHandle window) override;
    WindowHandle rootOwner(WindowHandle window) override;
    MonitorHandle monitorOf(WindowHandle window) override;
};

}  // namespace zelk
