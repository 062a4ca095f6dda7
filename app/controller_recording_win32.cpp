#include <system_error>

#include "app/controller_parts_win32.h"
#include "app/controller_rules.h"
#include "app/recording_start.h"
#include "ui/controller_texts.h"

// The controller's recording start and stop: the session thread, its first
// frame and its end, the replay buffer's results and the exit that waits for
// the save.
namespace zelk {

namespace {

std::uint64_t utcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

void Controller::startRecording() {
    Parts& p = *parts_;
    if (p.games.waiting()) {
        cancelWait();
        refreshUi();
        return;
    }
    if (monitors_.empty() || values_.recordingsFolder.empty()) {
        showMainWindow();
        messageBox(kMessageCheckMonitorAndFolder, MB_ICONWARNING);
        return;
    }
    captureRect_ = monitors_[selectedMonitor_].rect;
    if (exiting_ || sessionThread_.joinable() || state_ != AppState::Idle) {
        return;
    }
    HWND game = static_cast<HWND>(p.games.recordGameWindow() ? p.games.recordGameWindow()
                                                             : p.games.findGameWindow(true));
    DWORD gamePid = 0;
    if (game) {
        GetWindowThreadProcessId(game, &gamePid);
    }
    const RecordingTarget target{captureRect_, values_.recordingsFolder, p.games.recordGameWindow(),
                                 p.games.recordGamePid(), gamePid};
    const Settings settings = beginRecording(session_, settings_, ffmpegPath_, target, window_);
    p.indicator.lingerUntil(0);
    const HWND foreground = GetForegroundWindow();
    if (IsIconic(window_) || !IsWindowVisible(window_) ||
        (p.tray.present() && foreground && p.games.findGameWindow(false) == foreground)) {
        hiddenToTray_ = true;
    }
    p.notices.hide();
    lastSavedPath_.clear();
    lastDurationSeconds_ = 0;
    recordingStartTime_ = utcNow();
    state_ = AppState::Starting;
    // The panel steps aside for the recording; one it was started from
    // (not hidden to the tray) comes back after the save.
    if (windowShown()) {
        if (p.tray.present()) {
            ShowWindow(window_, SW_HIDE);
        } else {
            ShowWindow(window_, SW_MINIMIZE);
        }
    }
    try {
        sessionThread_ = std::thread([this, settings] { session_.run(settings); });
    } catch (const std::system_error&) {
        state_ = AppState::Idle;
        refreshUi();
        showMainWindow();
        messageBox(kMessageCannotStart, MB_ICONERROR);
        return;
    }
    refreshUi();
}

void Controller::requestStop() {
    if (state_ != AppState::Starting && state_ != AppState::Recording) {
        return;
    }
    parts_->games.stopAutoRecord();
    state_ = AppState::Stopping;
    session_.stopRequested = true;
    refreshUi();
}

void Controller::exitProgram() {
    if (parts_->exports.runs()) {
        messageBox(kMessageWaitForExport, MB_ICONINFORMATION);
        return;
    }
    if (exiting_) {
        return;
    }
    exiting_ = true;
    if (!sessionThread_.joinable()) {
        DestroyWindow(window_);
        return;
    }
    requestStop();
    refreshUi();
}

void Controller::onRecordingStarted() {
    if (state_ == AppState::Starting) {
        state_ = afterFirstFrame(state_);
        recordStartTick_ = lastToggleTick_ = GetTickCount();
        startCuePending_ = true;
        refreshUi();
    }
}

CopyOutcome Controller::copyIfAsked(const std::wstring& path) {
    if (!settings_.autoCopy) {
        return CopyOutcome::NotAsked;
    }
    return parts_->library.copyFileToClipboard(path) ? CopyOutcome::Copied : CopyOutcome::Failed;
}

void Controller::onSessionEnded() {
    if (!sessionThread_.joinable()) {
        return;
    }
    Parts& p = *parts_;
    sessionThread_.join();
    p.games.recordingEnded(exiting_, !session_.message.empty(), !session_.path.empty());
    lastSavedPath_ = session_.path;
    lastDurationSeconds_ = session_.duration / 10'000'000;

    SessionEndInputs in;
    in.exiting = exiting_;
    in.failed = !session_.message.empty();
    in.saved = !lastSavedPath_.empty();
    in.hiddenToTray = hiddenToTray_;
    in.gameButtonVisible = p.gameButton.visible();
    in.quiet = settings_.quiet;
    in.autoCopy = settings_.autoCopy;
    const SessionEndPlan plan = planSessionEnd(in);
    if (plan.lingerIndicator) {
        p.indicator.lingerUntil(GetTickCount64() + 1900);
    }
    state_ = AppState::Idle;
    refreshUi();
    p.quickPanel.refresh(true);

    if (plan.destroyWindow) {
        if (plan.showError) {
            messageBox(session_.message, MB_ICONERROR);
        } else if (plan.copyToClipboard) {
            p.library.copyFileToClipboard(lastSavedPath_);
        }
        DestroyWindow(window_);
        return;
    }
    if (plan.showWindow) {
        showMainWindow();
    }
    if (plan.showError) {
        messageBox(session_.message, MB_ICONERROR);
        return;
    }
    if (plan.playSaveCue) {
        p.notices.playSaveCue();
    }
    if (plan.showNotice) {
        const CopyOutcome copy =
            plan.copyToClipboard ? copyIfAsked(lastSavedPath_) : CopyOutcome::NotAsked;
        p.notices.show(kSavedNoticeTitle,
                       savedNoticeText(lastDurationSeconds_, lastSavedPath_, copy), lastSavedPath_);
    }
}

void Controller::onReplayResult() {
    Parts& p = *parts_;
    const std::wstring path = p.replay.takeSavedPath();
    if (!path.empty()) {
        if (state_ == AppState::Idle) {
            lastSavedPath_ = path;
        }
        p.notices.playSaveCue();
        p.notices.show(kReplaySavedTitle, replayNoticeText(path, copyIfAsked(path)), path);
    }
    // A failed save leaves the buffer running; the box waits for the user
    // while the bar keeps saving on a click. Failures of saves asked for
    // while the box is open are the same story and are not stacked up.
    const std::wstring failure = p.replay.takeSaveFailure();
    if (!failure.empty() && !replayFailureShown_) {
        replayFailureShown_ = true;
        messageBox(failure + kHintReplayGoesOn, MB_ICONWARNING);
        replayFailureShown_ = false;
    }
    if (p.replay.endedByItself()) {
        p.replay.stop();
        const std::wstring error = p.replay.error();
        if (!error.empty()) {
            messageBox(error, MB_ICONWARNING, kReplayStoppedCaption);
        }
    }
    // A buffer switched off during a save has written it by now, or lost it
    // to a failure that ended its thread.
    for (const std::wstring& error : p.replay.reapFinished()) {
        messageBox(error, MB_ICONWARNING, kReplayStoppedCaption);
    }
    refreshUi();
}

}  // namespace zelk
