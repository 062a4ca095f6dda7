#pragma once

#include <string>
#include <vector>

#include "base/platform_types.h"

namespace zelk {

struct MonitorInfo {
    Rect rect;                // virtual-screen coordinates
    std::wstring deviceName;  // "\\.\DISPLAY1" on Windows, the output's name ("DP-1") on X11
    bool primary = false;
};

// The monitors attached to the desktop, the primary one first and the others
// in the system's order, so that an index means the same monitor in the panel
// and on the command line. Monitors whose details cannot be read are left out.
std::vector<MonitorInfo> listMonitors();

// Puts the primary monitor first, keeping the order of the others.
std::vector<MonitorInfo> primaryFirst(std::vector<MonitorInfo> monitors);

}  // namespace zelk
