#include <windows.h>
#include <windowsx.h>

#include "app/app_context.h"
#include "app/game_hooks_win32.h"
#include "app/later_hooks.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "base/gdi_handles_win32.h"
#include "ui/process_values.h"

#include <optional>
#include "overlays/game_button_layout.h"
#include "overlays/game_button_rules.h"
#include "overlays/indicator_picture.h"

// The record button drawn in a corner of the game window while the program
// is idle. It never takes activation from the game.
namespace zelk::hooks {

namespace {

constexpr wchar_t kGameButtonClass[] = L"ZelkGameButton";
constexpr wchar_t kGameButtonTitle[] = L"Зелк — Кнопка поверх игры";
// SetWindowDisplayAffinity's value for "not in screen captures" (Windows 10
// 2004 and later; older systems refuse it and the button is simply captured).
constexpr DWORD kExcludeFromCapture = 0x11;

// The button's picture: a top-down 32-bit DIB selected into a memory DC.
class ButtonCanvas {
public:
    ~ButtonCanvas() { release(); }
    bool ensure(int size) {
        if (bitmap_ && size == size_) {
            return true;
        }
        release();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = size;
        info.bmiHeader.biHeight = -size;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.reset(CreateCompatibleDC(nullptr));
        if (dc_) {
            bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        }
        if (!bitmap_) {
            release();
            return false;
        }
        previous_ = SelectObject(dc_.get(), bitmap_.get());
        size_ = size;
        return true;
    }
    HDC dc() const { return dc_.get(); }
    std::uint8_t* bits() const { return static_cast<std::uint8_t*>(bits_); }
    int size() const { return size_; }

private:
    void release() {
        if (dc_ && previous_) {
            SelectObject(dc_.get(), previous_);
        }
        bitmap_.reset();
        dc_.reset();
        previous_ = nullptr;
        bits_ = nullptr;
        size_ = 0;
    }
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    int size_ = 0;
};

struct GameButton {
    HWND window = nullptr;
    HWND target = nullptr;
    DWORD targetPid = 0;
    bool hover = false;
    bool tracking = false;
    HWND pressedTarget = nullptr;
    AppState pressState = AppState::Idle;
    bool leftSide = false;
    GameButtonShown shown;
    ButtonCanvas canvas;
};

GameButton& button() {
    static GameButton state;
    return state;
}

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

bool mainWindowEnabled() {
    return IsWindowEnabled(static_cast<HWND>(app().mainWindow)) != FALSE;
}

bool buttonPasses(HWND window) {
    const AppContext& ctx = app();
    const GameButton& b = button();
    GameButtonCheck check;
    check.isButtonTarget = window && window == b.target;
    check.foreground = window && GetForegroundWindow() == window;
    check.samePid = window && windowProcessId(window) == b.targetPid;
    check.visibleNotMinimized = window && IsWindowVisible(window) && !IsIconic(window);
    check.gameWait = ctx.gameWait();
    check.exiting = ctx.exiting;
    check.modalOpen = ctx.modalOpen;
    check.keyCapture = ctx.keyCapture != PanelButton::None;
    check.mainWindowEnabled = mainWindowEnabled();
    check.gameButtonMode = ctx.settings.gameButtonMode;
    check.buttonVisible = gameButtonVisible();
    return gameButtonTestPasses(check);
}

void paintButton() {
    GameButton& b = button();
    if (!b.window || b.canvas.size() == 0) {
        return;
    }
    IndicatorLook look;
    look.width = look.height = b.canvas.size();
    look.mode = IndicatorMode::Saved;
    look.progress = 1;
    look.alphaPercent = app().settings.islandAlpha;
    look.gameButton = true;
    look.hover = b.hover;
    renderIndicator(look, b.canvas.bits(), b.canvas.size() * 4);
    SIZE size{b.canvas.size(), b.canvas.size()};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(b.window, nullptr, nullptr, &size, b.canvas.dc(), &origin, 0, &blend,
                        ULW_ALPHA);
    b.shown.state = buttonStateOf(app().state);
}

void hideGameButton() {
    GameButton& b = button();
    if (b.window) {
        ShowWindow(b.window, SW_HIDE);
    }
    b.shown.visible = false;
    b.target = nullptr;
    b.targetPid = 0;
    b.pressedTarget = nullptr;
    b.hover = false;
}

LRESULT CALLBACK gameButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GameButton& b = button();
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CLOSE:
            hideGameButton();
            return 0;
        case WM_CANCELMODE:
            b.pressedTarget = nullptr;
            break;
        case WM_MOUSEMOVE:
            if (!b.tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                b.tracking = b.hover = TrackMouseEvent(&track) != FALSE;
                paintButton();
            }
            return 0;
        case WM_MOUSELEAVE:
            b.tracking = false;
            b.hover = false;
            b.pressedTarget = nullptr;
            paintButton();
            return 0;
        case WM_LBUTTONDOWN:
            b.pressedTarget = buttonPasses(b.target) ? b.target : nullptr;
            b.pressState = app().state;
            return 0;
        case WM_LBUTTONUP: {
            HWND pressed = b.pressedTarget;
            b.pressedTarget = nullptr;
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            RECT client;
            GetClientRect(window, &client);
            const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
            const AppState now = app().state;
            if (gameButtonReleaseClicks(pressed != nullptr, pressed && buttonPasses(pressed),
                                        inside, buttonStateOf(b.pressState), buttonStateOf(now))) {
                PostMessageW(static_cast<HWND>(app().mainWindow), kMessageGameButton,
                             reinterpret_cast<WPARAM>(pressed), static_cast<LPARAM>(now));
            }
            return 0;
        }
        case WM_RBUTTONUP:
            if (buttonPasses(b.target)) {
                b.leftSide = !b.leftSide;
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ensureWindow() {
    GameButton& b = button();
    if (b.window) {
        return true;
    }
    b.window = createOverlayWindow(kGameButtonClass, kGameButtonTitle, gameButtonProc, IDC_HAND,
                                   WS_EX_LAYERED, 1, 1);
    if (b.window) {
        SetWindowDisplayAffinity(b.window, kExcludeFromCapture);
    }
    return b.window != nullptr;
}

}  // namespace

bool updateGameButton() {
    const AppContext& ctx = app();
    GameButton& b = button();
    const bool wasVisible = gameButtonVisible();
    GameButtonShowCheck check;
    check.state = buttonStateOf(ctx.state);
    check.nowMs = static_cast<std::int64_t>(GetTickCount64());
    check.indicatorLingerUntil = static_cast<std::int64_t>(ctx.indicatorLingerUntil);
    check.gameButtonMode = ctx.settings.gameButtonMode;
    check.exiting = ctx.exiting;
    check.modalOpen = ctx.modalOpen;
    check.keyCapture = ctx.keyCapture != PanelButton::None;
    check.gameWait = ctx.gameWait();
    check.mainWindowEnabled = mainWindowEnabled();
    HWND target = nullptr;
    std::optional<GameButtonPlacement> place;
    if (gameButtonMayShow(check)) {
        target = static_cast<HWND>(findGameWindowWith(ctx.settings.gameButtonMode == 2, false));
    }
    HMONITOR monitor = target ? MonitorFromWindow(target, MONITOR_DEFAULTTONULL) : nullptr;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT client{};
    if (monitor && GetMonitorInfoW(monitor, &info) && GetClientRect(target, &client)) {
        MapWindowPoints(target, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const Rect area{client.left, client.top, client.right, client.bottom};
        const Rect screen{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                          info.rcMonitor.bottom};
        place = placeGameButton(area, screen, b.leftSide, ctx.settings.islandScale, uiScale);
    }
    if (!place || !ensureWindow() || !b.canvas.ensure(place->size)) {
        hideGameButton();
        return wasVisible != gameButtonVisible();
    }
    b.shown.visible = gameButtonVisible();
    switch (gameButtonUpdate(b.shown, target, place->x, place->y, buttonStateOf(ctx.state), 0)) {
        case GameButtonUpdate::Nothing:
            break;
        case GameButtonUpdate::Repaint:
            paintButton();
            break;
        case GameButtonUpdate::Show:
            b.hover = false;
            b.pressedTarget = nullptr;
            b.target = target;
            b.targetPid = windowProcessId(target);
            SetWindowPos(b.window, HWND_TOPMOST, place->x, place->y, place->size, place->size,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
            paintButton();
            b.shown.target = target;
            b.shown.visible = true;
            b.shown.x = place->x;
            b.shown.y = place->y;
            break;
    }
    return wasVisible != gameButtonVisible();
}

bool gameButtonVisible() {
    const GameButton& b = button();
    return b.window && IsWindowVisible(b.window);
}

bool gameButtonAccepts(WindowHandle window) {
    return buttonPasses(static_cast<HWND>(window));
}

void destroyGameButton() {
    GameButton& b = button();
    hideGameButton();
    if (b.window) {
        DestroyWindow(b.window);
        b.window = nullptr;
    }
}

}  // namespace zelk::hooks
