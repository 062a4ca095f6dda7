#include "overlays/tray_icon_win32.h"

#include <shellapi.h>

#include <cwchar>

namespace zelk {

bool showTrayIcon(HWND window, HICON icon, const std::wstring& tooltip, bool present) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kMessageTrayCallback;
    data.hIcon = icon;
    wcsncpy(data.szTip, tooltip.c_str(), ARRAYSIZE(data.szTip) - 1);
    if (Shell_NotifyIconW(present ? NIM_MODIFY : NIM_ADD, &data)) {
        return true;
    }
    // An icon that is still there (a "TaskbarCreated" without a new shell)
    // refuses NIM_ADD but takes the update.
    return !present && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void removeTrayIcon(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

}  // namespace zelk
