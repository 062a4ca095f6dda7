/*
 * Turns panel clicks, tray menu choices and key actions into work on the controller and its parts.
 * Panel clicks go through a table that says what has to happen around each command; tray and key
 * input is first reduced to a decision from the current state, which a switch then carries out.
 * Menus and dialogs run message loops of their own, so modalOpen_ marks that time and state may
 * have changed when they return. The panel's quality, sound, microphone and cursor choices change
 * only memory here, whereas the tray's setting switches also write to store_ at once.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "app/controller_parts_win32.h"
#include "app/controller_rules.h"
#include "ui/controller_texts.h"
#include "ui/popup_menu_win32.h"

// The controller's commands: the panel's buttons, the tray menu and the key
// actions.
namespace zelk {

namespace {

// What a click of a panel button runs, and around it: a running key
// capture ends first, the command needs the Idle state, the panel is
// refreshed after it.
struct PanelCommand {
    PanelButton button;
    // Each handler takes the button's id, so one method can serve several rows, as toggleSwitch
    // does for three.
    void (Controller::*run)(PanelButton);
    bool endsKeyCapture;
    bool idleOnly;
    bool refreshes;
};

}  // namespace

void Controller::onCommand(PanelButton id) {
    using B = PanelButton;
    using C = Controller;
    static const PanelCommand commands[] = {
        {B::Monitor, &C::chooseMonitor, true, true, true},
        {B::Quality, &C::chooseQuality, true, true, true},
        {B::Sound, &C::toggleSwitch, true, true, true},
        {B::Microphone, &C::toggleSwitch, true, true, true},
        {B::Cursor, &C::toggleSwitch, true, true, true},
        {B::Autostart, &C::toggleAutostart, true, true, true},
        {B::OpenFolder, &C::openRecordingsFolder, true, true, true},
        {B::ChangeFolder, &C::chooseFolder, true, true, true},
        {B::StartKey, &C::captureKey, false, false, true},
        {B::StopKey, &C::captureKey, false, false, true},
        {B::Record, &C::startOrStop, true, false, false},
        {B::Game, &C::gameCommand, true, false, true},
        {B::OpenVideo, &C::openLastVideo, true, true, true},
        {B::Exit, &C::exitCommand, false, false, false},
        {B::Update, &C::updateCommand, false, false, false},
        {B::Gallery, &C::galleryCommand, false, false, false},
        {B::Replay, &C::replayCommand, false, false, true},
        {B::Settings, &C::settingsCommand, false, false, true},
        {B::QuickPanel, &C::quickPanelCommand, false, false, false},
    };
    // The first matching row is run; an id without a row does nothing.
    for (const PanelCommand& command : commands) {
        if (command.button != id) {
            continue;
        }
        // The capture ends even when the Idle check below then refuses the command. A click on
        // Quality during a recording, for example, cancels the capture and returns without a
        // refresh.
        if (command.endsKeyCapture && parts_->hotkeys.capturing()) {
            parts_->hotkeys.cancelCapture();
        }
        if (command.idleOnly && state_ != AppState::Idle) {
            return;
        }
        (this->*command.run)(id);
        if (command.refreshes) {
            refreshUi();
        }
        return;
    }
}

// Shows the items as a popup menu at the button's lower right corner and waits for the answer.
// Answers count from 1, so that 0 can mean nothing chosen: with 3 items, 3 gives index 2, while 0
// or 4 gives nullopt.
std::optional<std::size_t> Controller::popupChoice(PanelButton id,
                                                   const std::vector<std::wstring>& items,
                                                   std::size_t current) {
    PopupMenu menu = PopupMenu::build(choiceMenuItems(items, current), menuLook());
    if (!menu) {
        return std::nullopt;
    }
    RECT rect;
    GetWindowRect(button(id), &rect);
    // Messages keep arriving while the menu is tracked; the flag makes keysAllowed and idleAndFree
    // answer false meanwhile.
    modalOpen_ = true;
    const int chosen = menu.track(window_, TPM_RIGHTALIGN, rect.right, rect.bottom);
    modalOpen_ = false;
    if (chosen <= 0 || static_cast<std::size_t>(chosen) > items.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(chosen - 1);
}

void Controller::chooseMonitor(PanelButton id) {
    // A display change inside the menu's loop rebuilds monitors_: the choice
    // names an entry of the list as shown.
    const std::vector<MonitorEntry> shown = monitors_;
    std::vector<std::wstring> labels;
    for (const MonitorEntry& entry : shown) {
        labels.push_back(entry.label);
    }
    const std::optional<std::size_t> chosen = popupChoice(id, labels, selectedMonitor_);
    if (!chosen) {
        return;
    }
    // Translates the index in the list as shown into one in the present list; without a match the
    // selection stays as it is.
    if (const std::optional<std::size_t> index = menuMonitorChoice(shown, *chosen, monitors_)) {
        selectedMonitor_ = *index;
    }
}

void Controller::chooseQuality(PanelButton id) {
    std::vector<std::wstring> labels;
    for (int q = 0; q < kQualityCount; ++q) {
        labels.push_back(qualityLabel(q));
    }
    const std::optional<std::size_t> chosen =
        popupChoice(id, labels, static_cast<std::size_t>(settings_.quality));
    // There is one label for each quality, so an accepted index is below kQualityCount.
    if (chosen && *chosen < labels.size()) {
        settings_.quality = static_cast<int>(*chosen);
    }
}

void Controller::toggleSwitch(PanelButton id) {
    // Ids other than Sound and Microphone fall through to the cursor setting, so a further switch
    // using this handler needs its own branch.
    bool& value = id == PanelButton::Sound        ? settings_.sound
                  : id == PanelButton::Microphone ? settings_.mic
                                                  : settings_.cursor;
    value = !value;
    // The slot is the id's distance from Sound, so the control ids of the switches must follow
    // Sound closely. Setting the lowest bit keeps the start from being 0, which stands for no
    // animation: a tick of 0 becomes 1, and 1000 becomes 1001.
    switchAnimationStart_[controlId(id) - controlId(PanelButton::Sound)] = GetTickCount() | 1;
    startAnimationTimer();
}

void Controller::showAutostartFailure(const std::wstring& message) {
    if (message.empty()) {
        return;
    }
    // The earlier value is put back afterwards, so a box shown while something else is modal does
    // not clear the flag for it.
    const bool wasModal = modalOpen_;
    modalOpen_ = true;
    MessageBoxW(window_, message.c_str(), kAutostartCaption, MB_OK | MB_ICONWARNING);
    modalOpen_ = wasModal;
}

void Controller::toggleAutostart(PanelButton id) {
    AutostartSwitch& autostart = parts_->autostart;
    showAutostartFailure(autostart.toggle());
    // The failure box may have stayed open for a while, so the shortcut is looked at again and the
    // switch shows what is there now.
    autostart.show(autostart.isOurs());
    switchAnimationStart_[controlId(id) - controlId(PanelButton::Sound)] = GetTickCount() | 1;
    startAnimationTimer();
}

void Controller::openRecordingsFolder(PanelButton) {
    if (!values_.recordingsFolder.empty()) {
        ShellExecuteW(window_, L"open", values_.recordingsFolder.c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
    }
}

// Lets the user pick the recordings folder. Cancelling makes Show return a failure, and like the
// other failures before the path is known it leaves the old folder in place.
void Controller::chooseFolder(PanelButton) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return;
    }
    // The present options are read first and added to, so the dialog's defaults stay.
    // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which
    // SIGDN_FILESYSPATH asks for below.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(kFolderPickerTitle);
    ComPtr<IShellItem> start;
    // The dialog opens at the current folder if the shell can still resolve it; otherwise it picks
    // its own starting place.
    const std::wstring& folder = values_.recordingsFolder;
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start.Get());
    }
    modalOpen_ = true;
    const HRESULT shown = dialog->Show(window_);
    modalOpen_ = false;
    ComPtr<IShellItem> result;
    if (FAILED(shown) || FAILED(dialog->GetResult(&result))) {
        return;
    }
    PWSTR path = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) {
        return;
    }
    // The text is copied before the buffer is freed; GetDisplayName leaves the freeing to its
    // caller.
    values_.recordingsFolder = path;
    CoTaskMemFree(path);
    // The new folder is already in effect in memory, so a failed write is reported but does not
    // undo the choice.
    if (!store_.writeString(L"Videos", values_.recordingsFolder)) {
        messageBox(kMessageFolderUntilExit, MB_ICONINFORMATION);
    }
    parts_->quickPanel.refresh(true);
}

void Controller::captureKey(PanelButton id) {
    // The Idle test sits here and not in the table, so a refused click still refreshes the panel.
    if (state_ == AppState::Idle) {
        parts_->hotkeys.startCapture(id);
    }
}

void Controller::startOrStop(PanelButton) {
    if (state_ == AppState::Idle) {
        startRecording();
    } else {
        // Every state other than Idle lands here, not just Recording.
        requestStop();
    }
}

void Controller::gameCommand(PanelButton) {
    if (state_ == AppState::Idle && !modalOpen_ && !exiting_) {
        // One button serves both ways: it ends a running wait, or opens the game menu when there
        // is none.
        if (parts_->games.waiting()) {
            cancelWait();
        } else {
            parts_->games.openMenu();
        }
    }
}

void Controller::openLastVideo(PanelButton) {
    if (!lastSavedPath_.empty()) {
        ShellExecuteW(window_, L"open", lastSavedPath_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

void Controller::exitCommand(PanelButton) {
    exitProgram();
}

void Controller::updateCommand(PanelButton) {
    askForUpdate(true);
}

void Controller::galleryCommand(PanelButton) {
    if (!modalOpen_ && state_ == AppState::Idle && !parts_->games.waiting()) {
        parts_->library.openGallery();
    }
}

void Controller::replayCommand(PanelButton) {
    parts_->replay.toggle();
}

void Controller::settingsCommand(PanelButton) {
    parts_->settingsMenu.show();
}

void Controller::quickPanelCommand(PanelButton) {
    parts_->quickPanel.toggle();
}

// Refreshes the panel itself, because the Update row of the table does not and the tray's case
// returns early.
void Controller::askForUpdate(bool interactive) {
    parts_->updates.question(interactive);
    refreshUi();
}

void Controller::cancelWait() {
    parts_->games.cancelWait();
}

void Controller::showTrayMenu() {
    Parts& p = *parts_;
    // Keeps a second menu from opening inside another modal loop, and shows none during an exit.
    if (exiting_ || modalOpen_ || !IsWindowEnabled(window_)) {
        return;
    }
    if (p.hotkeys.capturing()) {
        p.hotkeys.cancelCapture();
        refreshUi();
    }
    // A shortcut removed by hand shows in the check mark.
    p.autostart.show(p.autostart.isOurs());
    // Recording can start or end while the menu is open. trayChoice therefore gets both the state
    // the menu was built from and the state at the time of the choice.
    const AppState shown = state_;
    TrayMenuInputs in;
    in.state = state_;
    in.startRegistered = p.hotkeys.startRegistered();
    in.stopRegistered = p.hotkeys.stopRegistered();
    in.startKeyName = keyDisplayName(p.hotkeys.startKey());
    in.stopKeyName = keyDisplayName(p.hotkeys.stopKey());
    in.quickKeyLabel = p.hotkeys.quickKeyLabel();
    in.fallbackRegistered = p.hotkeys.fallbackRegistered();
    in.autoRecord = p.games.autoRecord();
    in.autostart = p.autostart.on();
    in.gameShortcuts = settings_.gameShortcuts;
    in.gameButtonMode = settings_.gameButtonMode;
    in.compatibleCapture = settings_.compatibleCapture;
    in.gameWait = p.games.waiting();
    in.keySounds = settings_.keySounds;
    in.autoUpdateCheck = settings_.autoUpdateCheck;
    in.knownUpdateVersion = p.updates.knownVersion();
    in.updateJobRuns = p.updates.jobRuns();
    modalOpen_ = true;
    const TrayCommand chosen = p.tray.trackMenu(trayMenuItems(in), menuLook());
    modalOpen_ = false;
    // The session may have ended an exit while the menu was open.
    if (exiting_ || !IsWindow(window_)) {
        return;
    }
    runTrayChoice(trayChoice(chosen, shown, state_, p.games.waiting()));
}

// Ends a wait for a game, then stops the running recording only if it belongs to a game window; a
// recording without one goes on.
void Controller::endAutoRecord() {
    parts_->games.cancelWait();
    if (parts_->games.recordGameWindow()) {
        requestStop();
    }
}

void Controller::runTrayChoice(const TrayChoice& choice) {
    Parts& p = *parts_;
    // Flips a switch and writes it to the registry at once; a failed write
    // leaves the new value in effect until exit.
    auto flip = [this](bool& value, const wchar_t* name) {
        value = !value;
        writeOnOff(store_, name, value);
        return value;
    };
    // Cases that break reach the refreshUi at the end; those that return skip it, so a new case
    // that changes something the panel shows should break.
    switch (choice.action) {
        case TrayAction::None:
            return;
        case TrayAction::ShowMainWindow:
            showMainWindow();
            return;
        case TrayAction::ToggleQuickPanel:
            p.quickPanel.toggle();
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
            openRecordingsFolder(PanelButton::OpenFolder);
            return;
        case TrayAction::ToggleAutostart:
            showAutostartFailure(p.autostart.toggle());
            break;
        case TrayAction::ToggleGameShortcuts:
            // flip answers the new value, so the in-game keys are stopped only on switching off;
            // switching on starts nothing here.
            if (!flip(settings_.gameShortcuts, L"GameShortcuts")) {
                p.gameKeys.stop();
            }
            break;
        case TrayAction::SetGameButtonMode:
            settings_.gameButtonMode = choice.gameButtonMode;
            store_.writeDword(L"GameButtonMode", static_cast<std::uint32_t>(choice.gameButtonMode));
            break;
        case TrayAction::ToggleCompatibleCapture:
            flip(settings_.compatibleCapture, L"CompatibleCapture");
            break;
        case TrayAction::ToggleKeySounds:
            flip(settings_.keySounds, L"KeySounds");
            break;
        case TrayAction::ToggleAutoUpdateCheck:
            p.updates.autoCheckSwitched(flip(settings_.autoUpdateCheck, L"AutoUpdateCheck"),
                                        GetTickCount64());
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

// Carries out a key action in two steps: the quick panel is dealt with first, then decideKeyAction
// chooses from the gathered inputs. During a game wait both quick panel steps are skipped and the
// decision alone rules.
void Controller::dispatchKeyAction(int action) {
    Parts& p = *parts_;
    if (action == kActionQuickPanel && !p.games.waiting()) {
        p.quickPanel.toggle();
        return;
    }
    // Action 0 leaves the quick panel open; other actions hide it before they run.
    if (action != 0 && !p.games.waiting()) {
        p.quickPanel.hide();
    }
    KeyActionInputs in;
    in.action = action;
    in.state = state_;
    in.gameWait = p.games.waiting();
    in.keysDiffer = p.hotkeys.startKey() != p.hotkeys.stopKey();
    HWND game = nullptr;
    // The window search runs only where its result can matter: Idle, no wait, and a start or
    // fallback key. Otherwise game stays null.
    if (state_ == AppState::Idle && !p.games.waiting() &&
        (action == kActionStart || action == kActionFallback)) {
        game = static_cast<HWND>(p.games.findGameWindow(false));
        in.gameInForeground = game != nullptr;
    }
    in.now = GetTickCount();
    switch (decideKeyAction(in, recordStartTick_, lastToggleTick_)) {
        case KeyDecision::CancelGameWait:
            cancelWait();
            refreshUi();
            break;
        case KeyDecision::StepGameWait:
            p.games.stepWait();
            break;
        case KeyDecision::ToggleQuickPanel:
            p.quickPanel.toggle();
            break;
        case KeyDecision::StartRecording:
            startRecording();
            break;
        case KeyDecision::StartGameRecording:
            // Passes on the window found above, so the game recorded is the one the decision was
            // based on. A failed start is signalled here by a beep.
            if (!p.games.startGameRecording(game, false)) {
                MessageBeep(MB_ICONWARNING);
            }
            break;
        case KeyDecision::RequestStop:
            requestStop();
            break;
        case KeyDecision::Nothing:
            break;
    }
}

}  // namespace zelk
