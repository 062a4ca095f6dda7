#pragma once

#include <windows.h>

namespace zelk {

// A topmost popup that never takes the focus and stays off the taskbar: the
// indicator, the notice, the game button and the replay bar. Its class is
// registered on first use. `extraStyle` adds extended styles (WS_EX_LAYERED);
// `owner` is the object its procedure works for (windowOwner). Null on
// failure.
HWND createOverlayWindow(const wchar_t* className, const wchar_t* title, WNDPROC procedure,
                         const wchar_t* cursor, DWORD extraStyle, int width, int height,
                         void* owner);

// The object a window was created for (the lpParam of CreateWindowExW),
// kept in the window's user data from WM_NCCREATE on; null before that.
// Window procedures call it with every message they receive.
void* windowOwner(HWND window, UINT message, LPARAM lParam);

template <typename Owner>
Owner* windowOwnerAs(HWND window, UINT message, LPARAM lParam) {
    return static_cast<Owner*>(windowOwner(window, message, lParam));
}

// Gives the window a rounded-rectangle shape of the given size and corner
// diameter; the window owns the region once it is set.
void setRoundWindowRegion(HWND window, int width, int height, int corner, bool redraw);

}  // namespace zelk
