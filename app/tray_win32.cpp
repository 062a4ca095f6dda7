/*
 * Keeps the notification-area icon in step with the program's state and runs a popup menu for it.
 * present_ links the calls: update passes it to showTrayIcon and stores the answer, while remove
 * and forget clear it, so that the next update adds the icon again.
 */
#include "app/tray_win32.h"

#include "overlays/tray_icon.h"
#include "overlays/tray_icon_win32.h"
#include "ui/popup_menu_win32.h"

namespace zelk {

// LoadIconW returns shared icons, so the class has no destructor to free them.
Tray::Tray(HWND mainWindow, HINSTANCE instance)
    : window_(mainWindow),
      idleIcon_(LoadIconW(instance, MAKEINTRESOURCEW(kTrayIconIdle))),
      recordingIcon_(LoadIconW(instance, MAKEINTRESOURCEW(kTrayIconRecording))) {}

void Tray::update(const TrayTooltipInputs& inputs) {
    HICON icon = trayIconResource(inputs.state) == kTrayIconRecording ? recordingIcon_ : idleIcon_;
    present_ = showTrayIcon(window_, icon, trayTooltip(inputs), present_);
}

void Tray::remove() {
    removeTrayIcon(window_);
    present_ = false;
}

TrayCommand Tray::trackMenu(const std::vector<TrayMenuItem>& items, const MenuLook& look) {
    PopupMenu menu = PopupMenu::build(trayPopupItems(items), look);
    if (!menu) {
        return TrayCommand::None;
    }
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    SetForegroundWindow(window_);
    const int chosen = menu.track(window_, TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y);
    menu.reset();
    // Without this empty message after the menu, its next opening could close at once.
    PostMessageW(window_, WM_NULL, 0, 0);
    return static_cast<TrayCommand>(chosen);
}

}  // namespace zelk
