/*
 * Asks the desktop window manager to style a window's frame, and does nothing where its function
 * cannot be found.
 */
#include "base/frame_theme_win32.h"

namespace zelk {

void applyFrameTheme(HWND window, bool dark) {
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    // Looked up once, on the first call, and a failed lookup is kept too. The library is not
    // freed, so the pointer stays valid.
    static SetAttribute setAttribute = [] {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dwm ? reinterpret_cast<SetAttribute>(
                         reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    if (!setAttribute || !window) {
        return;
    }
    const DWORD darkFrame = dark ? 1 : 0;
    const DWORD transientBackdrop = 3;
    // The results are ignored: a system that rejects an attribute just leaves that part of the
    // frame as it was.
    setAttribute(window, 20, &darkFrame, sizeof(darkFrame));
    setAttribute(window, 38, &transientBackdrop, sizeof(transientBackdrop));
}

}  // namespace zelk
