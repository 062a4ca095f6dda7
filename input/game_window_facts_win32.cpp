/*
 * Answers questions about windows through Win32 calls and converts the results to the program's
 * own types. The same small helpers serve the single-window queries and the enumeration behind the
 * game menu, so both treat a vanished window alike: failed calls become 0, an empty string or an
 * empty rectangle. The enumeration gathers facts without judging them, and a separate lookup
 * matches a window's monitor to an entry of a given list.
 */
#include <windows.h>

#include "input/game_window_facts_win32.h"

namespace zelk {

namespace {

HWND toHwnd(WindowHandle window) {
    return static_cast<HWND>(window);
}

std::wstring windowText(HWND window, int capacity) {
    // InternalGetWindowText reads the stored title without sending WM_GETTEXT,
    // which a hung window would never answer.
    std::wstring text(static_cast<std::size_t>(capacity) + 1, L'\0');
    // The size passed includes the terminating null, so a capacity of 255 needs 256 characters.
    // Longer titles are truncated.
    const int length = InternalGetWindowText(window, text.data(), capacity + 1);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    // The 64 characters include the terminator, so at most 63 of the name are returned.
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::uint32_t pidOf(HWND window) {
    DWORD pid = 0;
    // The call returns 0 for an invalid handle, which gives the "no process" value callers test
    // for.
    if (!GetWindowThreadProcessId(window, &pid)) {
        return 0;
    }
    return pid;
}

bool desktopOrShell(HWND window) {
    return window == GetDesktopWindow() || window == GetShellWindow();
}

Rect toRect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

WindowHandle Win32GameWindowFacts::foregroundWindow() {
    return GetForegroundWindow();
}

bool Win32GameWindowFacts::isDesktopOrShell(WindowHandle window) {
    return desktopOrShell(toHwnd(window));
}

bool Win32GameWindowFacts::visible(WindowHandle window) {
    return IsWindowVisible(toHwnd(window)) != FALSE;
}

bool Win32GameWindowFacts::minimized(WindowHandle window) {
    return IsIconic(toHwnd(window)) != FALSE;
}

std::uint32_t Win32GameWindowFacts::processId(WindowHandle window) {
    return pidOf(toHwnd(window));
}

std::wstring Win32GameWindowFacts::className(WindowHandle window) {
    return classOf(toHwnd(window));
}

std::wstring Win32GameWindowFacts::title(WindowHandle window) {
    return windowText(toHwnd(window), 255);
}

Rect Win32GameWindowFacts::windowRect(WindowHandle window) {
    RECT r{};
    if (!GetWindowRect(toHwnd(window), &r)) {
        return Rect{};
    }
    return toRect(r);
}

bool Win32GameWindowFacts::monitorRect(WindowHandle window, Rect& monitor) {
    // With DEFAULTTONULL a window off every screen gives null instead of the nearest monitor, so
    // the caller gets false.
    HMONITOR handle = MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    info.cbSize = sizeof(info);
    if (!handle || !GetMonitorInfoW(handle, &info)) {
        return false;
    }
    monitor = toRect(info.rcMonitor);
    return true;
}

namespace {

struct EnumerationContext {
    std::uint32_t ownPid = 0;
    std::vector<MenuWindowFacts> windows;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
    auto& enumeration = *reinterpret_cast<EnumerationContext*>(context);
    MenuWindowFacts facts;
    facts.window = window;
    facts.pid = pidOf(window);
    facts.visible = IsWindowVisible(window) != FALSE;
    facts.desktopOrShell = desktopOrShell(window);
    facts.toolWindow = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    // The costlier facts are read just for windows that gameMenuEntry could still accept; it
    // rejects the others before looking at title, class or size.
    if (facts.visible && facts.pid != 0 && facts.pid != enumeration.ownPid) {
        facts.title = windowText(window, 149);
        facts.className = classOf(window);
        RECT client{};
        if (GetClientRect(window, &client)) {
            facts.clientWidth = client.right - client.left;
            facts.clientHeight = client.bottom - client.top;
        }
    }
    // Unsuitable windows are added too, because filtering belongs to gameMenuEntry.
    enumeration.windows.push_back(std::move(facts));
    // Returning FALSE would end the enumeration at this window.
    return TRUE;
}

}  // namespace

std::vector<MenuWindowFacts> enumerateMenuWindows(std::uint32_t ownPid) {
    EnumerationContext context;
    context.ownPid = ownPid;
    // EnumWindows runs the callback before it returns, so passing the address of a local is valid.
    EnumWindows(&collectWindow, reinterpret_cast<LPARAM>(&context));
    // A member of a local is not moved implicitly on return; without std::move the whole vector
    // would be copied.
    return std::move(context.windows);
}

int monitorEntryOfWindow(WindowHandle window, const std::vector<MonitorInfo>& monitors) {
    HMONITOR monitor = MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONULL);
    if (!monitor) {
        return -1;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& r = monitors[i].rect;
        const RECT rect{r.left, r.top, r.right, r.bottom};
        // Comparing monitor handles instead of coordinates lets an entry match even if its
        // rectangle differs slightly from the monitor's. When two entries lie on the same monitor,
        // the first wins.
        if (MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) == monitor) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace zelk
