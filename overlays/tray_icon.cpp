/*
 * Chooses the tray icon's resource for a state and the order in which the shell is asked to show
 * the icon.
 */
#include "overlays/tray_icon.h"

namespace zelk {

int trayIconResource(AppState state) {
    return state == AppState::Recording ? kTrayIconRecording : kTrayIconIdle;
}

bool updateTrayIcon(bool present, const std::function<bool(TrayIconCall)>& shell) {
    if (present && shell(TrayIconCall::Modify)) {
        return true;
    }
    if (shell(TrayIconCall::Add)) {
        return true;
    }
    // A present icon has already had its Modify, so only an absent one tries it here.
    return !present && shell(TrayIconCall::Modify);
}

}  // namespace zelk
