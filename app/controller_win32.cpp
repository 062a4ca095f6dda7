#include "app/controller_win32.h"

#include <mmsystem.h>

#include <mutex>

#include "app/autostart_switch_win32.h"
#include "app/autostart_win32.h"
#include "app/controller_parts_win32.h"
#include "base/app_messages.h"
#include "ui/controller_texts.h"

// The controller's life with its window: the parts made on WM_CREATE and
// taken down on WM_DESTROY, the end of the session, the close box, the
// display change and the 100 ms tick.
namespace zelk {

Controller::Controller(ProgramValues& values, KeyValueStore& store)
    : values_(values), store_(store) {}

Controller::~Controller() = default;

HWND Controller::button(PanelButton id) const {
    return GetDlgItem(window_, controlId(id));
}

void Controller::messageBox(const std::wstring& text, UINT icon, const wchar_t* caption) {
    MessageBoxW(window_, text.c_str(), caption ? caption : kAppTitle, MB_OK | icon);
}

bool Controller::windowShown() const {
    return IsWindowVisible(window_) && !IsIconic(window_);
}

HWND Controller::quickPanelWindow() const {
    return parts_ ? parts_->quickPanel.window() : nullptr;
}

void Controller::showAtStart(bool tray) {
    if (tray && parts_ && parts_->tray.present()) {
        hiddenToTray_ = true;
    } else {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
}

bool Controller::showStartNotice(const std::wstring& title, const std::wstring& text) {
    if (appSettings().quiet) {
        return false;
    }
    showNotice(title, text, {});
    return true;
}

void Controller::onCreate(HWND window, const CREATESTRUCTW& create) {
    taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
    window_ = window;
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length >= 1 && length <= 259) {
        programPath_.assign(module, length);
    }
    parts_ = std::make_unique<Parts>(*this, window, create.hInstance,
                                     AutostartPaths{startupShortcutPath(), programPath_});
    Parts& p = *parts_;
    p.autostart.show(p.autostart.isOurs());

    p.hotkeys.loadKeys();
    p.hotkeys.registerAll();
    p.hotkeys.registerRawInput();
    reloadMonitorList();

    loadSettings(store_, settings_);
    bool found = false;
    selectedMonitor_ = findMonitor(monitors_, settings_.monitor, found);
    settings_.darkMode = readOnOff(store_, L"DarkMode");
    applyFrameTheme(window, settings_.darkMode);
    loadStartupSettings(store_, settings_);

    createPanelControls(create.hInstance);
    SetTimer(window, kTimerTick, 100, nullptr);
    p.updates.scheduleFirstCheck(GetTickCount64());
    SetTimer(window, kTimerKeyPoll, p.hotkeys.rawInputRegistered() ? 50 : 16, nullptr);
}

std::wstring Controller::selectedMonitorName() const {
    return monitors_.empty() ? std::wstring() : monitors_[selectedMonitor_].deviceName;
}

void Controller::saveProgramSettings() {
    zelk::saveSettings(store_, settings_, !monitors_.empty(), selectedMonitorName());
}

void Controller::onDestroy() {
    Parts& p = *parts_;
    background_.release();
    p.replay.stop();
    p.exports.stopAndJoin();
    p.gameKeys.stop();
    p.games.forgetGameWindow();
    p.gameButton.destroy();
    saveProgramSettings();
    PlaySoundW(nullptr, nullptr, SND_SYNC);
    p.quickPanel.destroy();
    p.notices.destroy();
    p.tray.remove();
    KillTimer(window_, kTimerKeyPoll);
    p.hotkeys.unregisterRawInput();
    p.hotkeys.unregisterAll();
    p.indicator.destroy();
    KillTimer(window_, kTimerTick);
    PostQuitMessage(0);
}

void Controller::onClose() {
    Parts& p = *parts_;
    if (p.games.waiting() && !p.games.autoRecord()) {
        cancelWait();
        refreshUi();
    }
    if (exiting_) {
        return;
    }
    if (p.hotkeys.capturing()) {
        p.hotkeys.cancelCapture();
        refreshUi();
    }
    hiddenToTray_ = true;
    updateTray();
    if (p.tray.present()) {
        ShowWindow(window_, SW_HIDE);
    } else {
        ShowWindow(window_, SW_MINIMIZE);
    }
}

BOOL Controller::onQueryEndSession() {
    if (sessionThread_.joinable() && !shutdownBlocked_) {
        shutdownBlocked_ = ShutdownBlockReasonCreate(window_, kShutdownBlockReason) != FALSE;
    }
    return TRUE;
}

// Log-off, restart or shutdown ends the process without WM_DESTROY: the
// running file is finished here, and the settings written at exit saved.
void Controller::onEndSession(bool ending) {
    if (!ending) {
        if (shutdownBlocked_) {
            ShutdownBlockReasonDestroy(window_);
            shutdownBlocked_ = false;
        }
        return;
    }
    Parts& p = *parts_;
    if (sessionThread_.joinable()) {
        p.games.stopAutoRecord();
        session_.stopRequested = true;
        sessionThread_.join();
    }
    p.replay.stop();
    p.replay.finishSaves(kReplaySaveExitWait);
    p.exports.stopAndJoin();
    saveProgramSettings();
    p.tray.remove();
    if (shutdownBlocked_) {
        ShutdownBlockReasonDestroy(window_);
        shutdownBlocked_ = false;
    }
}

void Controller::joinWorkers() {
    if (parts_) {
        parts_->replay.stop();
        parts_->replay.finishSaves(kReplaySaveExitWait);
        parts_->exports.stopAndJoin();
    }
    if (sessionThread_.joinable()) {
        session_.stopRequested = true;
        sessionThread_.join();
    }
}

bool Controller::reloadMonitorList() {
    const std::wstring previous = selectedMonitorName();
    monitors_ = monitorEntries(listMonitors());
    bool found = false;
    selectedMonitor_ = findMonitor(monitors_, previous, found);
    return found;
}

void Controller::onDisplayChange() {
    Parts& p = *parts_;
    if (p.replay.runs()) {
        p.replay.stop();
    }
    p.quickPanel.place();
    const bool found = reloadMonitorList();
    if (state_ == AppState::Starting || state_ == AppState::Recording) {
        if (found && !monitors_.empty()) {
            captureRect_ = monitors_[selectedMonitor_].rect;
            {
                std::lock_guard<std::mutex> lock(session_.monitorLock);
                session_.newMonitorRect = captureRect_;
            }
            session_.monitorChanged = true;
            p.indicator.hide();
        } else {
            requestStop();
        }
    }
    refreshUi();
}

namespace {

// The window's size for a client area of width × height. The system has
// given the window its frame for the new DPI before it reports the change,
// so the frame it has now is measured; a minimised window has none to
// measure and takes the one AdjustWindowRectExForDpi (Windows 10 1607 on)
// gives for that DPI.
SIZE frameFor(HWND window, int width, int height, unsigned dpi) {
    RECT outer;
    RECT client;
    if (!IsIconic(window) && GetWindowRect(window, &outer) && GetClientRect(window, &client)) {
        return {width + (outer.right - outer.left) - client.right,
                height + (outer.bottom - outer.top) - client.bottom};
    }
    RECT frame{0, 0, width, height};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjust || !adjust(&frame, kMainWindowStyle, FALSE, 0, dpi)) {
        AdjustWindowRect(&frame, kMainWindowStyle, FALSE);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

// The window went to a monitor of another DPI (or that monitor's DPI
// changed): the scale is found again for that monitor as at the start, the
// frame takes the panel's size there at the place the system suggests, and
// the buttons and overlays are laid out anew. Texts and shapes are drawn in
// logical units and follow the scale by themselves.
void Controller::onDpiChanged(unsigned dpi, const RECT* suggested) {
    Parts& p = *parts_;
    RECT target;
    if (suggested) {
        target = *suggested;
    } else {
        GetWindowRect(window_, &target);
    }
    RECT work{0, 0, 1024, 768};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromRect(&target, MONITOR_DEFAULTTONEAREST), &info)) {
        work = info.rcWork;
    }
    values_.uiScale = computeUiScale(static_cast<int>(dpi != 0 ? dpi : 96), work.right - work.left,
                                     work.bottom - work.top);
    const float scale = values_.uiScale;
    const SIZE frame =
        frameFor(window_, scaled(kPanelWidth, scale), scaled(kPanelHeight, scale), dpi);
    const Rect placed =
        panelFrameAt({target.left, target.top, target.right, target.bottom}, frame.cx, frame.cy,
                     {work.left, work.top, work.right, work.bottom});
    SetWindowPos(window_, nullptr, placed.left, placed.top, placed.width(), placed.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ButtonPlace& place : panelButtons()) {
        SetWindowPos(button(place.id), nullptr, scaled(place.x, scale), scaled(place.y, scale),
                     scaled(place.width, scale), scaled(place.height, scale),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    panelTips_.setScale(scale);
    p.indicator.hide();
    p.gameButton.rescale();
    p.notices.rescale();
    p.replay.rescale();
    p.quickPanel.rescale();
    refreshUi();
    // The whole panel at once, so that nothing of the old scale stays.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Every 100 ms: the replay bar, the in-game key thread, the indicator and
// the game button, the wait for a game, the automatic update step, and the
// statistics line while recording.
void Controller::tick() {
    Parts& p = *parts_;
    p.replay.updateBar();
    p.gameKeys.update();
    const std::uint64_t lingerUntil = p.indicator.lingerUntil();
    if (lingerUntil != 0 && GetTickCount64() >= lingerUntil) {
        p.indicator.lingerUntil(0);
        if (state_ == AppState::Idle) {
            p.indicator.update();
        }
    }
    if (p.gameButton.update()) {
        p.indicator.update();
    }
    if (p.games.waiting()) {
        p.games.stepWait();
        return;
    }
    if (state_ == AppState::Idle) {
        p.updates.poll();
        return;
    }
    if (state_ != AppState::Recording) {
        return;
    }
    if (stateAnimationStart_ == 0) {
        p.indicator.repaintBlink();
    }
    const std::int64_t seconds = session_.duration / 10'000'000;
    if (seconds != lastDurationSeconds_) {
        lastDurationSeconds_ = seconds;
        updateTray();
        p.quickPanel.repaint();
        setTitle(statisticsLine(seconds, session_.encoder, session_.fps, session_.bytesWritten));
        if (windowShown()) {
            constexpr RECT kHeader = {20, 16, 446, 120};
            const float scale = values_.uiScale;
            RECT header = {scaled(kHeader.left, scale), scaled(kHeader.top, scale),
                           scaled(kHeader.right, scale), scaled(kHeader.bottom, scale)};
            InvalidateRect(window_, &header, FALSE);
        }
    }
}

}  // namespace zelk
