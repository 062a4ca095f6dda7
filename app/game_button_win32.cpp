/*
 * Shows a layered button over another window and turns a click on it into a kMessageGameButton for
 * the main window. The controller's tick calls update, which finds the target and the place, then
 * shows, repaints or hides the button. Between those calls the mouse handlers rely on target_ and
 * targetPid_, which update sets on showing and hide clears. A click takes two messages: the press
 * stores the target and the state, and the release tests them again before posting.
 */
#include "app/game_button_win32.h"

#include <windowsx.h>

#include <optional>

#include "app/games_win32.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "base/dib_section_win32.h"
#include "overlays/game_button_layout.h"
#include "overlays/indicator_picture.h"

namespace zelk {

namespace {

constexpr wchar_t kGameButtonClass[] = L"ZelkGameButton";
constexpr wchar_t kGameButtonTitle[] = L"Зелк — Кнопка поверх игры";

ButtonControllerState buttonStateOf(AppState state) {
    switch (state) {
        case AppState::Idle:
            return ButtonControllerState::Idle;
        case AppState::Starting:
            return ButtonControllerState::Starting;
        case AppState::Recording:
            return ButtonControllerState::Recording;
        default:
            return ButtonControllerState::Stopping;
    }
}

}  // namespace

// Keeps the bitmap while the size is the same and otherwise builds a new one. A failure leaves the
// canvas empty with size 0, which paint takes as nothing to draw.
bool ButtonCanvas::ensure(int size) {
    if (bitmap_ && size == size_) {
        return true;
    }
    release();
    dc_.reset(CreateCompatibleDC(nullptr));
    if (dc_) {
        bitmap_ = createTopDownDib(size, size, bits_);
    }
    if (!bitmap_) {
        release();
        return false;
    }
    previous_ = SelectObject(dc_.get(), bitmap_.get());
    size_ = size;
    return true;
}

void ButtonCanvas::release() {
    // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is
    // still selected.
    if (dc_ && previous_) {
        SelectObject(dc_.get(), previous_);
    }
    bitmap_.reset();
    dc_.reset();
    previous_ = nullptr;
    bits_ = nullptr;
    size_ = 0;
}

// Gathers the state afresh on each call, since the foreground window or a dialog may have changed
// after the button was shown. The process id is compared as well as the handle, because Windows
// can reuse a handle once its window is gone.
bool GameButton::passes(HWND window) {
    const ControllerFlags flags = host_.flags();
    GameButtonCheck check;
    check.isButtonTarget = window && window == target_;
    check.foreground = window && GetForegroundWindow() == window;
    check.samePid = window && windowProcessId(window) == targetPid_;
    check.visibleNotMinimized = window && IsWindowVisible(window) && !IsIconic(window);
    check.gameWait = flags.gameWait;
    check.exiting = flags.exiting;
    check.modalOpen = flags.modalOpen;
    check.keyCapture = flags.keyCapture;
    check.mainWindowEnabled = flags.mainWindowEnabled;
    check.gameButtonMode = host_.appSettings().gameButtonMode;
    check.buttonVisible = visible();
    return gameButtonTestPasses(check);
}

void GameButton::paint() {
    if (!window_ || canvas_.size() == 0) {
        return;
    }
    IndicatorLook look;
    look.width = look.height = canvas_.size();
    look.mode = IndicatorMode::Saved;
    look.progress = 1;
    look.alphaPercent = host_.appSettings().islandAlpha;
    look.gameButton = true;
    look.hover = hover_;
    // The last argument is the bytes in a row at 4 per pixel: a canvas of 40 pixels gives 160.
    renderIndicator(look, canvas_.bits(), canvas_.size() * 4);
    SIZE size{canvas_.size(), canvas_.size()};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window_, nullptr, nullptr, &size, canvas_.dc(), &origin, 0, &blend,
                        ULW_ALPHA);
    // Records the state just drawn, which update hands to gameButtonUpdate beside the current one.
    shown_.state = buttonStateOf(host_.flags().state);
}

void GameButton::hide() {
    if (window_) {
        ShowWindow(window_, SW_HIDE);
    }
    shown_.visible = false;
    target_ = nullptr;
    targetPid_ = 0;
    pressedTarget_ = nullptr;
    hover_ = false;
}

LRESULT CALLBACK GameButton::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GameButton* button = windowOwnerAs<GameButton>(window, message, lParam)) {
        return button->handle(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT GameButton::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // A click must not activate the button, as passes looks for the target in the foreground.
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        // The picture comes from UpdateLayeredWindow, so nothing is drawn here; the area is still
        // validated, or WM_PAINT would keep coming.
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        // Hides instead of taking the default, which would destroy the window and leave window_
        // pointing at a dead handle.
        case WM_CLOSE:
            hide();
            return 0;
        case WM_CANCELMODE:
            pressedTarget_ = nullptr;
            break;
        case WM_MOUSEMOVE:
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                // Windows reports one leave per request, so tracking is asked for again after each
                // WM_MOUSELEAVE. If the request fails, both flags stay false and the next move
                // tries again.
                tracking_ = hover_ = TrackMouseEvent(&track) != FALSE;
                paint();
            }
            return 0;
        case WM_MOUSELEAVE:
            tracking_ = false;
            hover_ = false;
            pressedTarget_ = nullptr;
            paint();
            return 0;
        case WM_LBUTTONDOWN:
            pressedTarget_ = passes(target_) ? target_ : nullptr;
            pressState_ = host_.flags().state;
            return 0;
        case WM_LBUTTONUP: {
            HWND pressed = pressedTarget_;
            // Cleared before any test, so one press can post at most one message.
            pressedTarget_ = nullptr;
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            RECT client;
            GetClientRect(window, &client);
            // The right and bottom edges are outside: in a client area 40 wide, x = 39 counts and
            // x = 40 does not.
            const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
            const AppState now = host_.flags().state;
            if (gameButtonReleaseClicks(pressed != nullptr, pressed && passes(pressed), inside,
                                        buttonStateOf(pressState_), buttonStateOf(now))) {
                PostMessageW(mainWindow_, kMessageGameButton, reinterpret_cast<WPARAM>(pressed),
                             static_cast<LPARAM>(now));
            }
            return 0;
        }
        case WM_RBUTTONUP:
            if (passes(target_)) {
                // Only the side flips here; the button moves when the next update works out its
                // place.
                leftSide_ = !leftSide_;
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool GameButton::ensureWindow() {
    if (window_) {
        return true;
    }
    // Made 1 × 1, since the real size is set when update shows it.
    window_ = createOverlayWindow(kGameButtonClass, kGameButtonTitle, procedure, IDC_HAND,
                                  WS_EX_LAYERED, 1, 1, this);
    excludeFromCapture(window_, capture_);
    return window_ != nullptr;
}

// Returns true when the button appeared or vanished during the call, on which the controller's
// tick updates the indicator. Any step that yields no target, monitor or place leaves `place`
// empty and ends in hide.
bool GameButton::update() {
    const ControllerFlags flags = host_.flags();
    const AppSettings& settings = host_.appSettings();
    const bool wasVisible = visible();
    GameButtonShowCheck check;
    check.state = buttonStateOf(flags.state);
    check.nowMs = static_cast<std::int64_t>(GetTickCount64());
    check.indicatorLingerUntil = static_cast<std::int64_t>(host_.indicatorLingerUntil());
    check.gameButtonMode = settings.gameButtonMode;
    check.exiting = flags.exiting;
    check.modalOpen = flags.modalOpen;
    check.keyCapture = flags.keyCapture;
    check.gameWait = flags.gameWait;
    check.mainWindowEnabled = flags.mainWindowEnabled;
    HWND target = nullptr;
    std::optional<GameButtonPlacement> place;
    if (gameButtonMayShow(check)) {
        target = static_cast<HWND>(host_.buttonTarget(settings.gameButtonMode == 2));
    }
    HMONITOR monitor = target ? MonitorFromWindow(target, MONITOR_DEFAULTTONULL) : nullptr;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT client{};
    if (monitor && GetMonitorInfoW(monitor, &info) && GetClientRect(target, &client)) {
        // Turns both corners of the client area into screen coordinates, the same system as the
        // monitor's rectangle.
        MapWindowPoints(target, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const Rect area{client.left, client.top, client.right, client.bottom};
        const Rect screen{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                          info.rcMonitor.bottom};
        place = placeGameButton(area, screen, leftSide_, settings.islandScale, values_.uiScale);
    }
    // The order matters: without a place, neither the window nor the canvas is created.
    if (!place || !ensureWindow() || !canvas_.ensure(place->size)) {
        hide();
        return wasVisible != visible();
    }
    // Read from the window itself, so that shown_ is right even if the window was hidden by other
    // means.
    shown_.visible = visible();
    switch (gameButtonUpdate(shown_, target, place->x, place->y, buttonStateOf(flags.state), 0)) {
        case GameButtonUpdate::Nothing:
            break;
        case GameButtonUpdate::Repaint:
            paint();
            break;
        case GameButtonUpdate::Show:
            // A press begun on the earlier target or place is dropped, so its release cannot click
            // for the new one.
            hover_ = false;
            pressedTarget_ = nullptr;
            target_ = target;
            // Stored with the handle for the comparison in passes.
            targetPid_ = windowProcessId(target);
            SetWindowPos(window_, HWND_TOPMOST, place->x, place->y, place->size, place->size,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
            paint();
            shown_.target = target;
            shown_.visible = true;
            shown_.x = place->x;
            shown_.y = place->y;
            break;
    }
    return wasVisible != visible();
}

bool GameButton::visible() const {
    return window_ && IsWindowVisible(window_);
}

bool GameButton::accepts(WindowHandle window) {
    return passes(static_cast<HWND>(window));
}

void GameButton::destroy() {
    hide();
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

}  // namespace zelk
