#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "engine/capture/monitors.h"

namespace zelk {

// The monitors of an open display: RandR 1.5 monitors, else Xinerama screens,
// else the whole root window; in the server's order.
std::vector<MonitorInfo> listMonitors(Display* display);

// The monitors of the default display, as listMonitors lists them; listMonitors
// reaches this through the platform's table.
std::vector<MonitorInfo> listX11Monitors();

}  // namespace zelk
