/*
 * Gives the controller's parts one place to ask about shared state and to reach each other: a call
 * is answered from the controller's own fields or passed on to another part. Answers reflect the
 * moment of the call. Some methods return references into the controller, so a caller can change
 * the settings, the last saved path or the session directly. The update boxes raise modalOpen_
 * while they are open, whereas showMessage leaves that flag alone.
 */
#include "app/controller_parts_win32.h"
#include "app/controller_rules.h"
#include "overlays/tray_icon_win32.h"
#include "updates/install.h"
#include "updates/update_job.h"
#include "updates/update_ui_win32.h"

// The controller as the host of its parts: what each part asks of it.
namespace zelk {

namespace {

// Warning shares the final return, which also covers a value outside the enum.
UINT iconFlag(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
        case MessageIcon::Error:
            return MB_ICONERROR;
        case MessageIcon::Warning:
            break;
    }
    return MB_ICONWARNING;
}

}  // namespace

// A copy taken at this moment; a part that runs a message loop has to ask again afterwards.
ControllerFlags Controller::flags() {
    ControllerFlags f;
    f.state = state_;
    f.exiting = exiting_;
    f.modalOpen = modalOpen_;
    f.keyCapture = parts_->hotkeys.capturing();
    f.gameWait = parts_->games.waiting();
    f.mainWindowEnabled = IsWindowEnabled(window_) != FALSE;
    return f;
}

void Controller::setModal(bool open) {
    // There is no nesting count: false clears the flag whoever set it, so a caller that may run
    // inside another modal span should put back the earlier value.
    modalOpen_ = open;
}

AppSettings& Controller::appSettings() {
    return settings_;
}

// The global keys and the in-game keys.

bool Controller::keysAllowed() {
    return !exiting_ && !modalOpen_ && IsWindowEnabled(window_) != FALSE;
}

void Controller::keyAction(int action) {
    // Handled before the dispatcher, so saving the replay neither hides the quick panel nor goes
    // through decideKeyAction.
    if (action == kHotkeyIdReplaySave) {
        parts_->replay.requestSave();
        return;
    }
    dispatchKeyAction(action);
}

WindowHandle Controller::findGameWindow(bool allowFullScreenTest) {
    return parts_->games.findGameWindow(allowFullScreenTest);
}

int Controller::inGameKeyAction(const RawKeyEvent& event, std::uint32_t modifiers) {
    return parts_->gameKeys.rawKeyAction(event, modifiers);
}

GameKeyBindings Controller::keyBindings() {
    return parts_->hotkeys.gameKeyBindings();
}

// Games, the game button and the indicator.

const std::vector<MonitorEntry>& Controller::monitors() {
    return monitors_;
}

std::size_t Controller::selectedMonitor() {
    return selectedMonitor_;
}

void Controller::selectMonitor(std::size_t index) {
    // The bound keeps selectedMonitor_ usable as an index in selectedMonitorRect; an index too
    // large leaves the selection as it was.
    if (index < monitors_.size()) {
        selectedMonitor_ = index;
    }
}

std::uint64_t Controller::indicatorLingerUntil() {
    return parts_->indicator.lingerUntil();
}

WindowHandle Controller::buttonTarget(bool anyWindow) {
    return parts_->games.findGameWindowWith(anyWindow, false);
}

AppState Controller::appState() {
    return state_;
}

double Controller::stateProgress() {
    // 1.0 means finished, so with animations off or no start recorded the state appears at its end
    // position.
    if (!animationsEnabled_ || stateAnimationStart_ == 0) {
        return 1.0;
    }
    // Unsigned subtraction stays right when the 32-bit tick count wraps after about 49.7 days: a
    // start at 0xFFFFFFF0 and a present tick of 0x10 give 32 ms.
    return easedProgress(GetTickCount() - stateAnimationStart_, kStateAnimationMs);
}

bool Controller::microphoneLive() {
    // In any state but Recording the answer is false, even if the session's microphone flags would
    // say live.
    return state_ == AppState::Recording && session_.micActive && !session_.micMuted;
}

Rect Controller::captureRect() {
    return captureRect_;
}

// Notices, the replay buffer and the quick panel.

Rect Controller::noticeArea() {
    return recordedWorkArea(captureRect_, true);
}

std::optional<Rect> Controller::lingeringIndicator() {
    return parts_->indicator.lingeringRect();
}

void Controller::openOrderNumberDialog(const std::wstring& video) {
    parts_->library.openOrderNumberDialog(video);
}

void Controller::copyVideo(const std::wstring& video) {
    parts_->library.copyVideo(video);
}

std::optional<Rect> Controller::selectedMonitorRect() {
    // With an empty list index 0 names no entry, so nullopt is returned before the lookup.
    if (monitors_.empty()) {
        return std::nullopt;
    }
    return monitors_[selectedMonitor_].rect;
}

std::optional<Rect> Controller::indicatorRect() {
    return parts_->indicator.visibleRect();
}

Session& Controller::session() {
    return session_;
}

const std::vector<RecentRecording>& Controller::recentRecordings() {
    return parts_->library.recentRecordings();
}

void Controller::rebuildRecentRecordings() {
    parts_->library.rebuildRecentRecordings();
}

void Controller::cancelKeyCapture() {
    parts_->hotkeys.cancelCapture();
}

void Controller::openGallery() {
    parts_->library.openGallery();
}

// The library.

void Controller::showNotice(const std::wstring& title, const std::wstring& text,
                            const std::wstring& video) {
    parts_->notices.show(title, text, video);
}

void Controller::hideNotice() {
    parts_->notices.hide();
}

void Controller::hideQuickPanel() {
    parts_->quickPanel.hide();
}

void Controller::refreshQuickPanel() {
    parts_->quickPanel.refresh(true);
}

void Controller::playSaveCue() {
    parts_->notices.playSaveCue();
}

bool Controller::idle() {
    return state_ == AppState::Idle;
}

bool Controller::exiting() {
    return exiting_;
}

bool Controller::waitingForGame() {
    return parts_->games.waiting();
}

// Returned by reference, so a caller can replace the path that openLastVideo opens.
std::wstring& Controller::lastSavedPath() {
    return lastSavedPath_;
}

LibrarySettings Controller::settings() {
    return {settings_.autoCompress, settings_.hardware, ffmpegPath_};
}

void Controller::showMessage(bool ownedByMainWindow, const std::wstring& text,
                             const std::wstring& caption, MessageIcon icon, bool topmost) {
    // Without an owner the box does not disable the main window, which then keeps taking input
    // while the box is open.
    MessageBoxW(ownedByMainWindow ? window_ : nullptr, text.c_str(), caption.c_str(),
                MB_OK | iconFlag(icon) | (topmost ? MB_TOPMOST : 0));
}

bool Controller::modalOpen() {
    return modalOpen_;
}

bool Controller::darkMode() {
    return settings_.darkMode;
}

MenuLook Controller::menuLook() {
    return MenuLook{settings_.darkMode, values_.uiScale};
}

RecentFilter Controller::recentFilter() {
    return RecentFilter{state_ != AppState::Idle, recordingStartTime_};
}

// Updates.

std::uint64_t Controller::tickCount() {
    return GetTickCount64();
}

bool Controller::autoUpdateCheck() {
    return settings_.autoUpdateCheck;
}

bool Controller::replayOrExportRunning() {
    return parts_->replay.runs() || parts_->exports.runs();
}

bool Controller::idleAndFree() {
    // Stricter than idle(): a key capture, an exit, an open modal or a disabled main window counts
    // as busy too. A game wait is not part of the test; gameWaitExists answers that separately.
    return state_ == AppState::Idle && !parts_->hotkeys.capturing() && !exiting_ && !modalOpen_ &&
           IsWindowEnabled(window_);
}

bool Controller::gameWaitExists() {
    return parts_->games.waiting();
}

void Controller::showBox(const std::wstring& text, const std::wstring& caption,
                         updates::BoxIcon icon) {
    // Put back afterwards and not simply cleared, so a box shown inside another modal span does
    // not end that span early.
    const bool wasModal = modalOpen_;
    modalOpen_ = true;
    updates::showUpdateBox(window_, text, caption, icon);
    modalOpen_ = wasModal;
}

bool Controller::askToInstall(const std::wstring& version) {
    modalOpen_ = true;
    const bool yes = updates::askToInstallUpdate(window_, version);
    modalOpen_ = false;
    return yes;
}

void Controller::showUpdateBalloon(const std::wstring& version) {
    // The balloon is shown through the tray icon, so without the icon the call does nothing.
    if (parts_->tray.present()) {
        updates::showUpdateBalloon(window_, kTrayIconId, version);
    }
}

void Controller::saveSettings() {
    saveProgramSettings();
}

bool Controller::installUpdate(const updates::Job& job, std::wstring& message) {
    return updates::installUpdate(job, updates::platformInstall(), message);
}

std::shared_ptr<updates::Job> Controller::startUpdateJob(
    const std::optional<updates::UpdateInfo>& info) {
    return updates::startUpdateJob(info);
}

// The settings menu.

std::wstring& Controller::ffmpegPath() {
    return ffmpegPath_;
}

bool Controller::replayRuns() {
    return parts_->replay.runs();
}

void Controller::hideIndicator() {
    parts_->indicator.hide();
}

void Controller::stopGameKeyThread() {
    parts_->gameKeys.stop();
}

}  // namespace zelk
