/*
 * Builds the tray menu from a snapshot of the program's state, tracks it at the pointer and
 * carries out the chosen command. showTrayMenu drives it: menuInputs gathers the values, the menu
 * model turns them into items, and after tracking trayChoice turns the command into an action for
 * run. Everything works on the shared app() context, which can change while the menu is open, so
 * the state is looked at again before anything runs.
 */
#include <windows.h>
#include <shellapi.h>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/later_hooks.h"
#include "overlays/tray_menu_model.h"
#include "overlays/tray_menu_win32.h"
#include "settings/app_settings.h"
#include "settings/registry_store_win32.h"
#include "ui/process_values.h"

// The tray icon's right-click menu: the main commands and the switches that
// have no place on the panel.
namespace zelk::hooks {

namespace {

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

// Copies the values as they stand when the menu opens. The menu is built once from this copy, so a
// change that comes in while it is open does not alter the items on screen.
TrayMenuInputs menuInputs() {
    const AppContext& ctx = app();
    TrayMenuInputs in;
    in.state = ctx.state;
    in.startRegistered = ctx.startRegistered;
    in.stopRegistered = ctx.stopRegistered;
    in.startKeyName = keyName(ctx.startKey);
    in.stopKeyName = keyName(ctx.stopKey);
    in.quickKeyLabel = ctx.quickKeyLabel;
    in.fallbackRegistered = ctx.fallbackRegistered;
    in.autoRecord = ctx.autoRecord;
    in.autostart = ctx.autostart;
    in.gameShortcuts = ctx.settings.gameShortcuts;
    in.gameButtonMode = ctx.settings.gameButtonMode;
    in.compatibleCapture = ctx.settings.compatibleCapture;
    in.gameWait = ctx.gameWait();
    in.keySounds = ctx.settings.keySounds;
    in.autoUpdateCheck = ctx.settings.autoUpdateCheck;
    in.knownUpdateVersion = knownUpdateVersion();
    in.updateJobRuns = updateJobRuns();
    return in;
}

// Flips a switch and writes it to the registry at once; a failed write
// leaves the new value in effect until exit.
bool flip(bool& value, const wchar_t* name) {
    value = !value;
    writeOnOff(programStore(), name, value);
    return value;
}

// Drops the pending wait for a game window along with the mode itself. A stop is requested only
// when recordGameWindow is set; a recording made without it goes on.
void endAutoRecord() {
    AppContext& ctx = app();
    ctx.waitWindow = nullptr;
    ctx.waitPid = 0;
    ctx.waitDeadline = 0;
    ctx.autoRecord = false;
    if (ctx.recordGameWindow) {
        requestStop();
    }
}

// Cases that change a switch or a mode leave by break and reach refreshUi at the end, so the
// windows show the new value. Cases that return skip that refresh; a new case has to pick one of
// the two.
void run(const TrayChoice& choice) {
    AppContext& ctx = app();
    AppSettings& settings = ctx.settings;
    switch (choice.action) {
        case TrayAction::None:
            return;
        case TrayAction::ShowMainWindow:
            showMainWindow();
            return;
        case TrayAction::ToggleQuickPanel:
            toggleQuickPanel();
            return;
        case TrayAction::StartRecording:
            startRecording();
            return;
        case TrayAction::RequestStop:
            requestStop();
            return;
        case TrayAction::EndAutoRecord:
            endAutoRecord();
            break;
        case TrayAction::OpenFolder:
            if (!recordingsFolder.empty()) {
                ShellExecuteW(mainWindow(), L"open", recordingsFolder.c_str(), nullptr, nullptr,
                              SW_SHOWNORMAL);
            }
            return;
        case TrayAction::ToggleAutostart:
            toggleAutostart();
            break;
        case TrayAction::ToggleGameShortcuts:
            // flip returns the new value, so the thread is stopped only on the way from on to off.
            // Switching on starts nothing here.
            if (!flip(settings.gameShortcuts, L"GameShortcuts")) {
                stopGameKeyThread();
            }
            break;
        case TrayAction::SetGameButtonMode:
            settings.gameButtonMode = choice.gameButtonMode;
            programStore().writeDword(L"GameButtonMode",
                                      static_cast<std::uint32_t>(choice.gameButtonMode));
            break;
        case TrayAction::ToggleCompatibleCapture:
            flip(settings.compatibleCapture, L"CompatibleCapture");
            break;
        case TrayAction::ToggleKeySounds:
            flip(settings.keySounds, L"KeySounds");
            break;
        case TrayAction::ToggleAutoUpdateCheck:
            // The new value goes straight on, so that switching the check on also brings the next
            // one forward.
            autoUpdateCheckSwitched(flip(settings.autoUpdateCheck, L"AutoUpdateCheck"));
            break;
        case TrayAction::AskForUpdate:
            showMainWindow();
            askForUpdate(true);
            return;
        case TrayAction::Exit:
            exitProgram();
            return;
    }
    refreshUi();
}

}  // namespace

void showTrayMenu() {
    AppContext& ctx = app();
    // The menu's own message loop can deliver another click on the icon while the menu is up;
    // modalOpen turns that second call away. A disabled main window usually means that a dialog is
    // in front of it.
    if (ctx.exiting || ctx.modalOpen || !IsWindowEnabled(mainWindow())) {
        return;
    }
    if (ctx.keyCapture != PanelButton::None) {
        cancelKeyCapture();
        refreshUi();
    }
    // A shortcut removed by hand shows in the check mark.
    ctx.autostart = readAutostartState();
    // Kept because tracking dispatches messages, so ctx.state may move on before the click. If the
    // menu opens during a recording and the session ends meanwhile, trayChoice gets both the state
    // the user saw and the current one.
    const AppState shown = ctx.state;
    UniqueMenu menu = buildTrayMenu(trayMenuItems(menuInputs()));
    if (!menu) {
        return;
    }
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    SetForegroundWindow(mainWindow());
    // Set for the tracking alone. While it is on, the update host also reports the program as not
    // free. It has to be off again before run, whose actions may depend on it.
    ctx.modalOpen = true;
    // TPM_RETURNCMD makes the call return the item's id instead of posting WM_COMMAND, and 0 when
    // the menu closes without a choice.
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                        at.x, at.y, 0, mainWindow(), nullptr));
    ctx.modalOpen = false;
    menu.reset();
    // Goes with the SetForegroundWindow call above: the empty message forces a switch back to this
    // thread, without which the next opening of the menu could close at once.
    PostMessageW(mainWindow(), WM_NULL, 0, 0);
    // The session may have ended an exit while the menu was open.
    if (ctx.exiting || !IsWindow(mainWindow())) {
        return;
    }
    run(trayChoice(static_cast<TrayCommand>(chosen), shown, ctx.state, ctx.gameWait()));
}

}  // namespace zelk::hooks
