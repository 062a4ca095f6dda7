/*
 * Lists the monitors of an X display by trying three sources in turn, each used only when the one
 * before yields nothing. The two helpers append to the caller's list and return true only if it
 * ends up non-empty. listMonitors works on a connection the caller holds, while listX11Monitors
 * opens its own and also moves the primary monitor to the front.
 */
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "base/text.h"
#include "engine/capture/monitors_x11_linux.h"
#include "engine/capture/x11_display_linux.h"

namespace zelk {

namespace {

bool randrMonitors(Display* display, std::vector<MonitorInfo>& monitors) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XRRGetMonitors needs RandR 1.5: version 1.4 is turned down here, 1.5 and any 2.x pass.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        return false;
    }
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* list = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (!list) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        MonitorInfo monitor;
        // The rectangle stores edges, not sizes: a monitor at x = 1920 that is 1920 wide gets left
        // 1920 and right 3840, the right edge being exclusive.
        monitor.rect = {list[i].x, list[i].y, list[i].x + list[i].width,
                        list[i].y + list[i].height};
        monitor.primary = list[i].primary != 0;
        if (char* name = XGetAtomName(display, list[i].name)) {
            monitor.deviceName = fromUtf8(name);
            XFree(name);
        }
        monitors.push_back(std::move(monitor));
    }
    XRRFreeMonitors(list);
    // An empty list counts as a failure, so that the caller goes on to the next source.
    return !monitors.empty();
}

bool xineramaMonitors(Display* display, std::vector<MonitorInfo>& monitors) {
    int eventBase = 0;
    int errorBase = 0;
    // The extension can be present yet inactive, in which case its screens describe nothing
    // useful.
    if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
        return false;
    }
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    if (!screens) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        MonitorInfo monitor;
        monitor.rect = {screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                        screens[i].y_org + screens[i].height};
        // Xinerama knows no primary output; the first screen is where
        // desktops put their panel.
        monitor.primary = i == 0;
        monitor.deviceName = L"screen " + std::to_wstring(screens[i].screen_number);
        monitors.push_back(std::move(monitor));
    }
    XFree(screens);
    return !monitors.empty();
}

}  // namespace

std::vector<MonitorInfo> listMonitors(Display* display) {
    std::vector<MonitorInfo> monitors;
    // The short circuit keeps Xinerama from appending the same monitors again after RandR has
    // succeeded.
    if (randrMonitors(display, monitors) || xineramaMonitors(display, monitors)) {
        return monitors;
    }
    monitors.clear();
    const int screen = DefaultScreen(display);
    MonitorInfo whole;
    // The last resort treats the whole screen as one primary monitor, so this overload never
    // returns an empty list.
    whole.rect = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    whole.primary = true;
    whole.deviceName = L"screen " + std::to_wstring(screen);
    monitors.push_back(std::move(whole));
    return monitors;
}

std::vector<MonitorInfo> listX11Monitors() {
    UniqueDisplay display = openDisplay();
    // Without a display the list is empty, unlike the overload for an open one.
    if (!display) {
        return {};
    }
    return primaryFirst(listMonitors(display.get()));
}

}  // namespace zelk
