#include <windows.h>
#include <commctrl.h>

#include "app/controller_parts_win32.h"
#include "app/controller_rules.h"
#include "base/app_messages.h"
#include "overlays/tray_texts.h"
#include "ui/controller_texts.h"
#include "ui/panel_paint_win32.h"
#include "ui/panel_render_win32.h"

// The panel in the main window: what it shows, its owner-drawn buttons and
// their animations, the title line and the tray icon's state.
namespace zelk {

namespace {

int switchIndex(PanelButton id) {
    return controlId(id) - controlId(PanelButton::Sound);
}

constexpr UINT_PTR kPanelButtonSubclass = 0x50424E;

}  // namespace

LRESULT CALLBACK panelButtonProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    auto* controller = reinterpret_cast<Controller*>(data);
    const auto id = static_cast<PanelButton>(GetDlgCtrlID(child));
    switch (message) {
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, child, 0};
            TrackMouseEvent(&track);
            controller->panelPointerMoved(id, false);
            break;
        }
        case WM_MOUSELEAVE:
            controller->panelPointerMoved(id, true);
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(child, panelButtonProc, kPanelButtonSubclass);
            break;
        default:
            break;
    }
    return DefSubclassProc(child, message, wParam, lParam);
}

void Controller::panelPointerMoved(PanelButton id, bool left) {
    PointerChange change;
    if (!left) {
        change = pointerMoved(panelPointer_, controlId(id));
    } else if (panelPointer_.hover == controlId(id)) {
        change = pointerLeft(panelPointer_);
    }
    // Only the button the pointer left and the one it reached repaint.
    for (int changed : {change.first, change.second}) {
        if (changed != 0) {
            InvalidateRect(button(static_cast<PanelButton>(changed)), nullptr, FALSE);
        }
    }
}

void Controller::updatePanelTips(const PanelView& view) {
    if (!panelTips_.handle()) {
        return;
    }
    panelTips_.setDark(view.dark);
    const float scale = values_.uiScale;
    Gdiplus::Bitmap measure(1, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&measure);
    preparePanelGraphics(g, 1.0f);
    for (const ButtonPlace& place : panelButtons()) {
        HWND child = button(place.id);
        if (!child) {
            continue;
        }
        RECT rect{};
        GetClientRect(child, &rect);
        panelTips_.setControlTip(child,
                                 panelButtonTip(g, view, place.id, scaled(rect.right / scale, 1.0f),
                                                scaled(rect.bottom / scale, 1.0f)));
    }
}

PanelView Controller::panelView() {
    const Parts& p = *parts_;
    PanelView v;
    v.state = state_;
    v.exiting = exiting_;
    v.haveSavedRecording = !lastSavedPath_.empty();
    v.lastDurationSeconds = lastDurationSeconds_;
    v.gameWait = p.games.waiting();
    v.autoRecord = p.games.autoRecord();
    v.recordingGame = p.games.recordGameWindow() != nullptr;
    v.keyCapture = p.hotkeys.capture();
    v.keyCaptureHint = p.hotkeys.captureHint();
    v.startKeyName = keyDisplayName(p.hotkeys.startKey());
    v.stopKeyName = keyDisplayName(p.hotkeys.stopKey());
    v.keysEqual = p.hotkeys.startKey() == p.hotkeys.stopKey();
    v.startRegistered = p.hotkeys.startRegistered();
    v.stopRegistered = p.hotkeys.stopRegistered();
    v.fallbackRegistered = p.hotkeys.fallbackRegistered();
    v.quickKeyLabel = p.hotkeys.quickKeyLabel();
    v.gameShortcuts = settings_.gameShortcuts;
    v.exclusiveGameKey = settings_.exclusiveGameKey;
    v.eco = settings_.eco;
    v.quality = settings_.quality;
    v.sound = settings_.sound;
    v.mic = settings_.mic;
    v.cursor = settings_.cursor;
    v.autostart = p.autostart.on();
    v.soundMuted = session_.soundMuted;
    v.micMuted = session_.micMuted;
    if (!monitors_.empty()) {
        v.monitorLabel = monitors_[selectedMonitor_].label;
    }
    v.recordingsFolder = values_.recordingsFolder;
    v.replayRuns = p.replay.runs();
    v.exportRuns = p.exports.runs();
    v.updateJobRuns = p.updates.jobRuns();
    v.updateDownloading = p.updates.downloading();
    v.updateAvailable = p.updates.available();
    v.dark = settings_.darkMode;
    v.hover = static_cast<PanelButton>(panelPointer_.hover);
    return v;
}

void Controller::updateTray() {
    const Parts& p = *parts_;
    TrayTooltipInputs in;
    in.state = state_;
    in.gameWait = p.games.waiting();
    in.haveSavedRecording = !lastSavedPath_.empty();
    in.elapsedSeconds = lastDurationSeconds_;
    in.startRegistered = p.hotkeys.startRegistered();
    in.stopRegistered = p.hotkeys.stopRegistered();
    in.startKeyName = keyDisplayName(p.hotkeys.startKey());
    in.stopKeyName = keyDisplayName(p.hotkeys.stopKey());
    parts_->tray.update(in);
}

void Controller::setTitle(const std::wstring& title) {
    wchar_t current[320];
    GetWindowTextW(window_, current, 320);
    if (title != current) {
        SetWindowTextW(window_, title.c_str());
    }
}

void Controller::startAnimationTimer() {
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    animationsEnabled_ = animate != FALSE;
    if (animationsEnabled_) {
        SetTimer(window_, kTimerAnimation, 16, nullptr);
    }
}

float Controller::switchProgress(PanelButton id) const {
    if (!isSwitchButton(id) || !animationsEnabled_ || switchAnimationStart_[switchIndex(id)] == 0) {
        return 1.0f;
    }
    return easedProgress(GetTickCount() - switchAnimationStart_[switchIndex(id)],
                         kToggleAnimationMs);
}

void Controller::animationTick() {
    const std::uint32_t now = GetTickCount();
    bool running = false;
    for (int i = 0; i < 4; ++i) {
        if (switchAnimationStart_[i] == 0) {
            continue;
        }
        InvalidateRect(button(static_cast<PanelButton>(controlId(PanelButton::Sound) + i)), nullptr,
                       FALSE);
        if (easedProgress(now - switchAnimationStart_[i], kToggleAnimationMs) >= 1.0f) {
            switchAnimationStart_[i] = 0;
        } else {
            running = true;
        }
    }
    if (stateAnimationStart_ != 0) {
        parts_->indicator.update();
        if (easedProgress(now - stateAnimationStart_, kStateAnimationMs) >= 1.0f) {
            stateAnimationStart_ = 0;
        } else {
            running = true;
        }
    }
    if (!running) {
        KillTimer(window_, kTimerAnimation);
    }
}

void Controller::refreshPanelControls() {
    Parts& p = *parts_;
    if (state_ == AppState::Starting && !IsWindowVisible(window_) && !p.quickPanel.visible()) {
        return;
    }
    const PanelView view = panelView();
    const float scale = values_.uiScale;
    for (const ButtonPlace& place : panelButtons()) {
        HWND child = button(place.id);
        if (!child) {
            continue;
        }
        const std::wstring text = panelButtonText(view, place.id);
        wchar_t current[320];
        GetWindowTextW(child, current, 320);
        if (text != current) {
            SetWindowTextW(child, text.c_str());
        }
        EnableWindow(child, panelButtonEnabled(view, place.id));
        InvalidateRect(child, nullptr, FALSE);
    }
    const RecordRow row = recordRow(view);
    ShowWindow(button(PanelButton::OpenVideo), row.showOpenVideo ? SW_SHOWNA : SW_HIDE);
    ShowWindow(button(PanelButton::Game), row.showGame ? SW_SHOWNA : SW_HIDE);
    for (const ButtonPlace& place : {row.game, row.record}) {
        SetWindowPos(button(place.id), nullptr, scaled(place.x, scale), scaled(place.y, scale),
                     scaled(place.width, scale), scaled(place.height, scale),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    updatePanelTips(view);
    p.quickPanel.repaint();
    updateTray();
    InvalidateRect(window_, nullptr, FALSE);
}

void Controller::refreshUi() {
    Parts& p = *parts_;
    if (state_ != animatedState_) {
        animatedState_ = state_;
        stateAnimationStart_ = GetTickCount() | 1;
        startAnimationTimer();
    }
    refreshPanelControls();
    setTitle(
        windowTitle({state_, p.games.waiting(), !lastSavedPath_.empty()}, lastDurationSeconds_));
    p.gameButton.update();
    p.indicator.update();
    p.replay.updateBar();
    updateTray();
    if (startCuePending_ && state_ == AppState::Recording) {
        startCuePending_ = false;
        p.notices.playStartCue();
    }
}

void Controller::showMainWindow() {
    hiddenToTray_ = false;
    ShowWindow(window_, SW_RESTORE);
    if (state_ == AppState::Starting) {
        refreshUi();
    }
    SetForegroundWindow(window_);
    if (IsWindowEnabled(button(PanelButton::Record))) {
        SetFocus(button(PanelButton::Record));
    }
}

void Controller::createPanelControls(HINSTANCE instance) {
    const float scale = values_.uiScale;
    for (const ButtonPlace& place : panelButtons()) {
        HWND child = CreateWindowExW(
            WS_EX_LEFT, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
            scaled(place.x, scale), scaled(place.y, scale), scaled(place.width, scale),
            scaled(place.height, scale), window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(place.id))), instance, nullptr);
        if (child) {
            SetWindowSubclass(child, panelButtonProc, kPanelButtonSubclass,
                              reinterpret_cast<DWORD_PTR>(this));
        }
    }
    panelTips_.create(window_, settings_.darkMode, scale);
    refreshUi();
}

Gdiplus::Bitmap* Controller::currentPicture() {
    return background_.get(store_, programPath_);
}

void Controller::onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const PanelView view = panelView();
    Gdiplus::Bitmap* picture = currentPicture();
    paintBuffered(
        dc, 0, 0, client.right, client.bottom, values_.uiScale,
        [&](Gdiplus::Graphics& g) { paintPanel(g, view, picture); }, &paint.rcPaint);
    EndPaint(window, &paint);
}

void Controller::onDrawItem(const DRAWITEMSTRUCT& item) {
    const float scale = values_.uiScale;
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    RECT placed;
    GetWindowRect(item.hwndItem, &placed);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&placed), 2);
    const PanelView view = panelView();
    Gdiplus::Bitmap* picture = currentPicture();
    const PanelButton id = static_cast<PanelButton>(item.CtlID);
    const int w = scaled(width / scale, 1.0f);
    const int h = scaled(height / scale, 1.0f);
    const int originX = scaled(placed.left / scale, 1.0f);
    const int originY = scaled(placed.top / scale, 1.0f);
    const float progress = switchProgress(id);
    paintBuffered(item.hDC, r.left, r.top, width, height, scale, [&](Gdiplus::Graphics& g) {
        drawPanelButton(g, view, picture, id, item.itemState, w, h, originX, originY, progress);
    });
}

}  // namespace zelk
