#pragma once

#include <vector>

#include "engine/capture/monitors.h"
#include "input/game_menu_labels.h"
#include "input/game_window_rules.h"

namespace zelk {

// Game recognition's questions answered by the window manager. None of them
// sends a message to the window, so a hung game never blocks the caller.
class Win32GameWindowFacts final : public GameWindowFacts {
public:
    WindowHandle foregroundWindow() override;
    bool isDesktopOrShell(WindowHandle window) override;
    bool visible(WindowHandle window) override;
    bool minimized(WindowHandle window) override;
    std::uint32_t processId(WindowHandle window) override;
    std::wstring className(WindowHandle window) override;
    std::wstring title(WindowHandle window) override;
    Rect windowRect(WindowHandle window) override;
    bool monitorRect(WindowHandle window, Rect& monitor) override;
};

// The facts of every top-level window, in the order of EnumWindows. The
// titles of the program's own windows are not read (ownPid).
std::vector<MenuWindowFacts> enumerateMenuWindows(std::uint32_t ownPid);

// The index of the first monitor-list entry lying on the window's monitor,
// -1 when the window lies on none of them.
int monitorEntryOfWindow(WindowHandle window, const std::vector<MonitorInfo>& monitors);

}  // namespace zelk
