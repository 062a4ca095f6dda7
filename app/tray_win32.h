#pragma once

#include <windows.h>

#include <vector>

#include "overlays/tray_menu_model.h"
#include "overlays/tray_texts.h"
#include "ui/popup_menu_model.h"

namespace zelk {

// The main window's notification-area icon (idle or recording, with the
// state in its tooltip) and its right-click menu; kMessageTrayCallback
// reports the clicks.
class Tray {
public:
    Tray(HWND mainWindow, HINSTANCE instance);
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Adds the icon when missing, else brings its picture and tooltip up to
    // date.
    void update(const TrayTooltipInputs& inputs);
    void remove();
    // The shell lost the icon (it was restarted): the next update adds it.
    void forget() { present_ = false; }
    bool present() const { return present_; }

    // Tracks the menu at the pointer; the chosen command, None when closed
    // without a choice or when no menu could be made.
    TrayCommand trackMenu(const std::vector<TrayMenuItem>& items, const MenuLook& look);

private:
    HWND window_;
    HICON idleIcon_;
    HICON recordingIcon_;
    bool present_ = false;
};

}  // namespace zelk
