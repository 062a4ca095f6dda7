#pragma once

#include <windows.h>

#include <string>

namespace zelk {

constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayCallbackMessage = WM_APP + 4;

// The notification-area icon of the main window: added when missing,
// otherwise its picture and tooltip are brought up to date.
bool showTrayIcon(HWND window, HICON icon, const std::wstring& tooltip, bool present);
void removeTrayIcon(HWND window);

}  // namespace zelk
