/*
 * Collects the monitors through a callback that Windows runs once per monitor, then puts the
 * primary first.
 */
#include <windows.h>

#include "engine/capture/monitors.h"

namespace zelk {

namespace {

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    auto& monitors = *reinterpret_cast<std::vector<MonitorInfo>*>(context);
    MONITORINFOEXW info{};
    // The size tells GetMonitorInfoW that this is the extended structure; without it the call
    // fails.
    info.cbSize = sizeof(info);
    // A monitor that vanished during the enumeration has no information.
    if (GetMonitorInfoW(monitor, &info)) {
        MonitorInfo entry;
        entry.rect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                      info.rcMonitor.bottom};
        entry.deviceName = info.szDevice;
        entry.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        monitors.push_back(std::move(entry));
    }
    // TRUE continues the enumeration, also after a skipped monitor.
    return TRUE;
}

}  // namespace

std::vector<MonitorInfo> listMonitors() {
    std::vector<MonitorInfo> monitors;
    // The enumeration finishes before the call returns, so passing the address of a local list
    // works.
    EnumDisplayMonitors(nullptr, nullptr, &addMonitor, reinterpret_cast<LPARAM>(&monitors));
    return primaryFirst(std::move(monitors));
}

}  // namespace zelk
