#pragma once

#include <string>
#include <vector>

#include "ui/app_state.h"
#include "ui/popup_menu_model.h"

namespace zelk {

// What the tray menu shows, taken from the controller when it opens.
struct TrayMenuInputs {
    AppState state = AppState::Idle;
    bool startRegistered = false;
    bool stopRegistered = false;
    std::wstring startKeyName;
    std::wstring stopKeyName;
    std::wstring quickKeyLabel;
    bool fallbackRegistered = false;
    bool autoRecord = false;
    bool autostart = false;  // the program's own Startup shortcut is there
    bool gameShortcuts = true;
    int gameButtonMode = 1;
    bool compatibleCapture = true;
    bool gameWait = false;
    bool keySounds = true;
    bool autoUpdateCheck = true;
    std::wstring knownUpdateVersion;  // empty when no update is known
    bool updateJobRuns = false;
};

// The menu's commands by their menu item ids.
enum class TrayCommand : int {
    None = 0,  // closed without a choice, or a line without a command
    Open = 1,
    StartStop = 2,
    Folder = 3,
    Exit = 4,
    QuickPanel = 5,
    Autostart = 6,
    KeySounds = 7,
    AutoUpdateCheck = 8,
    Update = 9,
    GameShortcuts = 10,
    CompatibleCapture = 11,
    GameButtonOff = 20,  // GameButtonOff + GameButtonMode
    GameButtonGames = 21,
    GameButtonAll = 22,
    EndAutoRecord = 23,
};

constexpr int commandId(TrayCommand command) {
    return static_cast<int>(command);
}

struct TrayMenuItem {
    TrayCommand id = TrayCommand::None;
    std::wstring text;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool radio = false;  // the check is drawn as a radio mark
    bool isDefault = false;
    std::vector<TrayMenuItem> submenu;  // not empty for the one submenu entry
};

constexpr const wchar_t* kTrayGameButtonMenu = L"Кнопка поверх игры";

std::vector<TrayMenuItem> trayMenuItems(const TrayMenuInputs& inputs);

// The same items for the themed popup menu (ids as numbers).
std::vector<PopupMenuItem> trayPopupItems(const std::vector<TrayMenuItem>& items);

enum class TrayAction {
    None,
    ShowMainWindow,
    ToggleQuickPanel,
    StartRecording,
    RequestStop,
    EndAutoRecord,
    OpenFolder,
    ToggleAutostart,
    ToggleGameShortcuts,
    SetGameButtonMode,
    ToggleCompatibleCapture,
    ToggleKeySounds,
    ToggleAutoUpdateCheck,
    AskForUpdate,
    Exit,
};

struct TrayChoice {
    TrayAction action = TrayAction::None;
    int gameButtonMode = 0;  // for SetGameButtonMode
};

// What a chosen command does, decided when the menu has closed: `shown` is
// the state the menu was opened in, `now` the state after it closed (a
// recording may have started or ended meanwhile). A menu opened while idle
// never stops a recording; one opened while not idle never starts one.
TrayChoice trayChoice(TrayCommand id, AppState shown, AppState now, bool gameWaitNow);

}  // namespace zelk
