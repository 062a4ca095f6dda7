#pragma once

#include <functional>

#include "ui/app_state.h"

namespace zelk {

// The icon resources of the notification-area icon.
constexpr int kTrayIconIdle = 101;
constexpr int kTrayIconRecording = 102;

// The recording icon belongs to a recording that runs; a start that is still
// preparing or a file being saved shows the idle one.
int trayIconResource(AppState state);

// The shell's two ways of showing the icon (NIM_ADD, NIM_MODIFY).
enum class TrayIconCall { Add, Modify };

// Brings the icon up to date through `shell` (one Shell_NotifyIconW each,
// true when it succeeded): NIM_MODIFY while the icon is present, NIM_ADD when
// that fails (the shell lost the icon) or it is absent, and NIM_MODIFY again
// when an absent icon refuses NIM_ADD because the shell still has it. True
// when the icon is present afterwards.
bool updateTrayIcon(bool present, const std::function<bool(TrayIconCall)>& shell);

}  // namespace zelk
