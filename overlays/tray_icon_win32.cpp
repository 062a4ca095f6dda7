/*
 * Fills the shell's icon structure and passes it to Shell_NotifyIconW, leaving the choice between
 * adding and modifying to updateTrayIcon.
 */
#include "overlays/tray_icon_win32.h"

#include <shellapi.h>

#include <cwchar>

#include "overlays/tray_icon.h"

namespace zelk {

bool showTrayIcon(HWND window, HICON icon, const std::wstring& tooltip, bool present) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kMessageTrayCallback;
    data.hIcon = icon;
    // The structure starts zeroed and the last character is never written, so a tooltip that is
    // too long is cut but still terminated.
    wcsncpy(data.szTip, tooltip.c_str(), ARRAYSIZE(data.szTip) - 1);
    return updateTrayIcon(present, [&data](TrayIconCall call) {
        return Shell_NotifyIconW(call == TrayIconCall::Add ? NIM_ADD : NIM_MODIFY, &data) != FALSE;
    });
}

void removeTrayIcon(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    // Window and id together name the icon, so both must equal those it was added with.
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

}  // namespace zelk
