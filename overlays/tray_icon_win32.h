#pragma once

#include <windows.h>

#include <string>

#include "base/app_messages.h"

namespace zelk {

constexpr UINT kTrayIconId = 1;

// The notification-area icon of the main window: added when missing,
// otherwise its picture and tooltip are brought up to date (updateTrayIcon).
bool showTrayIcon(HWND window, HICON icon, const std::wstring& tooltip, bool present);
void removeTrayIcon(HWND window);

}  // namespace zelk
