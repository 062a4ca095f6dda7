#include "app/controller_parts_win32.h"
#include "app/controller_rules.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"

// The main window's message routing: each message goes to the part or the
// controller operation that handles it.
namespace zelk {

static_assert(kAppMessageBase == WM_APP);

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Controller* controller = windowOwnerAs<Controller>(window, message, lParam)) {
        return controller->handleMessage(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Controller::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        onCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    }
    if (!parts_) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    Parts& p = *parts_;
    switch (message) {
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_CLOSE:
            onClose();
            return 0;
        case WM_QUERYENDSESSION:
            return onQueryEndSession();
        case WM_ENDSESSION:
            onEndSession(wParam != 0);
            return 0;
        case WM_ACTIVATE:
            onActivate(LOWORD(wParam) != WA_INACTIVE);
            break;
        case WM_DISPLAYCHANGE:
            onDisplayChange();
            break;
        case WM_DPICHANGED:
            onDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_TIMER:
            onTimer(wParam);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
                onCommand(static_cast<PanelButton>(LOWORD(wParam)));
            }
            return 0;
        case WM_HOTKEY:
            p.hotkeys.onHotkey(wParam, lParam);
            return 0;
        case WM_INPUT:
            p.hotkeys.onRawInput(lParam);
            break;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                background_.release();
            }
            break;
        case WM_SHOWWINDOW:
            if (!wParam) {
                background_.release();
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            onPaint(window);
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_BUTTON) {
                onDrawItem(item);
                return TRUE;
            }
            break;
        }
        case kMessageRecordingStarted:
            onRecordingStarted();
            return 0;
        case kMessageSessionEnded:
            onSessionEnded();
            return 0;
        case kMessageIndicatorStop:
            requestStop();
            return 0;
        case kMessageTrayCallback:
            onTrayCallback(LOWORD(lParam));
            return 0;
        case kMessageShowWindow:
            if (!exiting_) {
                showMainWindow();
            }
            return 0;
        case kMessageGameKeys:
            p.gameKeys.onEvents();
            return 0;
        case kMessageGameButton:
            onGameButtonClicked(wParam, lParam);
            return 0;
        case kMessageReplayResult:
            onReplayResult();
            return 0;
        case kMessageExportFinished:
            p.library.onExportFinished(wParam != 0, lParam != 0);
            return 0;
        case kMessageReplayBarClosed:
            p.replay.stop();
            refreshUi();
            return 0;
        default:
            if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
                onTaskbarCreated();
                return 0;
            }
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Controller::onTimer(WPARAM timer) {
    switch (timer) {
        case kTimerTick:
            tick();
            break;
        case kTimerKeyPoll:
            parts_->hotkeys.poll();
            if (parts_->games.waiting()) {
                parts_->games.stepWait();
            }
            break;
        case kTimerAnimation:
            animationTick();
            break;
        default:
            break;
    }
}

void Controller::onActivate(bool active) {
    Parts& p = *parts_;
    if (active) {
        const bool present = p.autostart.isOurs();
        if (button(PanelButton::Autostart) && present != p.autostart.on()) {
            p.autostart.show(present);
            refreshUi();
        }
    } else if (p.hotkeys.capturing()) {
        p.hotkeys.cancelCapture();
        refreshUi();
    }
}

void Controller::onTrayCallback(UINT mouseMessage) {
    if (exiting_) {
        return;
    }
    if (mouseMessage == WM_LBUTTONUP) {
        showMainWindow();
    } else if (mouseMessage == WM_RBUTTONUP) {
        showTrayMenu();
    }
}

void Controller::onGameButtonClicked(WPARAM game, LPARAM stateAtRelease) {
    Parts& p = *parts_;
    HWND window = reinterpret_cast<HWND>(game);
    if (!p.gameButton.accepts(window) || stateAtRelease != static_cast<LPARAM>(state_)) {
        return;
    }
    if (state_ == AppState::Idle) {
        if (p.tray.present()) {
            hiddenToTray_ = true;
        }
        if (!p.games.startGameRecording(window, false)) {
            MessageBeep(MB_ICONWARNING);
        }
    } else if (state_ == AppState::Recording) {
        requestStop();
    }
}

// The shell was restarted: the icon is added again, or the window stays
// reachable on the taskbar.
void Controller::onTaskbarCreated() {
    parts_->tray.forget();
    updateTray();
    if (!parts_->tray.present() && !IsWindowVisible(window_)) {
        ShowWindow(window_, SW_SHOWMINNOACTIVE);
    }
}

// A key while the Start or Stop field waits for one.
bool Controller::onCaptureKey(const MSG& message, bool repeat) {
    Hotkeys& hotkeys = parts_->hotkeys;
    const unsigned vk = static_cast<unsigned>(message.wParam);
    if (vk == VK_F4 && GetKeyState(VK_MENU) < 0) {
        hotkeys.cancelCapture();
        PostMessageW(window_, WM_CLOSE, 0, 0);
    } else if (repeat) {
        return true;
    } else if (vk == VK_ESCAPE) {
        hotkeys.cancelCapture();
    } else if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN ||
               vk == VK_RWIN) {
    } else {
        hotkeys.evaluateCapturedKey(vk);
    }
    refreshUi();
    return true;
}

bool Controller::handleKeyMessage(const MSG& message) {
    if (!parts_) {
        return false;
    }
    const bool capturing = parts_->hotkeys.capturing();
    // The dialog manager answers Esc with WM_COMMAND IDCANCEL and Enter with
    // IDOK, and IDCANCEL (2) and IDOK (1) are the quality and monitor buttons
    // here: Esc or a held Enter would open their menus.
    const bool dialogKey = message.wParam == VK_ESCAPE || message.wParam == VK_RETURN;
    if ((message.message == WM_KEYDOWN || message.message == WM_CHAR) && dialogKey && !capturing &&
        (message.hwnd == window_ || GetParent(message.hwnd) == window_) &&
        (message.wParam == VK_ESCAPE || message.message == WM_CHAR ||
         (message.lParam & (1 << 30)) != 0)) {
        return true;
    }
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    if (!keyDown) {
        return false;
    }
    const bool repeat = (message.lParam & (1 << 30)) != 0;
    if (capturing) {
        return onCaptureKey(message, repeat);
    }
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN || repeat) {
        return false;
    }
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == window_) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    if (state_ != AppState::Idle) {
        requestStop();
    } else {
        startRecording();
    }
    return true;
}

}  // namespace zelk
