/*
 * Creates the topmost no-activate popups and ties each to the object that handles its messages.
 * The owner pointer given at creation arrives with WM_NCCREATE, is stored in the window's user
 * data there and is read back for later messages.
 */
#include "app/overlay_window_win32.h"

#include "base/gdi_handles_win32.h"

namespace zelk {

HWND createOverlayWindow(const wchar_t* className, const wchar_t* title, WNDPROC procedure,
                         const wchar_t* cursor, DWORD extraStyle, int width, int height,
                         void* owner) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, cursor);
    windowClass.lpszClassName = className;
    // A second window of the same class finds it registered already, which is no failure.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return nullptr;
    }
    return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | extraStyle,
                           className, title, WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           instance, owner);
}

void* windowOwner(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        void* owner = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        return owner;
    }
    return reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void setRoundWindowRegion(HWND window, int width, int height, int corner, bool redraw) {
    UniqueRegion region(CreateRoundRectRgn(0, 0, width + 1, height + 1, corner, corner));
    // After a successful SetWindowRgn the system owns the region, so the wrapper gives up its
    // handle; otherwise the wrapper keeps it.
    if (region && SetWindowRgn(window, region.get(), redraw ? TRUE : FALSE)) {
        region.release();
    }
}

}  // namespace zelk
