#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/later_hooks.h"
#include "app/library_win32.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "library/library_ui_win32.h"
#include "ui/panel_render_win32.h"
#include "ui/process_values.h"
#include "ui/quick_panel_model.h"
#include "ui/quick_panel_paint_win32.h"

// The quick panel's window: a topmost popup painted by the program that
// starts and stops recording, switches the sources and acts on the newest
// recordings without the main window.
namespace zelk {

namespace {

constexpr wchar_t kQuickPanelClass[] = L"ZelkPanel14";
constexpr wchar_t kQuickPanelTitle[] = L"Зелк — Быстрая панель";
constexpr UINT kHideDelayMs = 160;

struct QuickPanel {
    HWND window = nullptr;
    int hover = 0;
    int focus = 0;
    int pressed = 0;
};

QuickPanel& quick() {
    static QuickPanel panel;
    return panel;
}

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

bool visible() {
    return quick().window && IsWindowVisible(quick().window);
}

QuickPanelView currentView() {
    QuickPanelView view;
    view.panel = panelView();
    view.recent = hooks::recentRecordings();
    view.hover = quick().hover;
    view.focus = quick().focus;
    return view;
}

bool itemEnabled(int item) {
    return quickPanelItemEnabled(currentView(), item);
}

void repaint() {
    if (quick().window) {
        InvalidateRect(quick().window, nullptr, FALSE);
    }
}

// The window's size and rounded shape for the current recent list.
void applySize() {
    HWND window = quick().window;
    const int width = scaled(kQuickPanelWidth, uiScale);
    const int height = scaled(quickPanelHeight(hooks::recentRecordings().size()), uiScale);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int corner = scaled(kQuickPanelCorner, uiScale);
    setRoundWindowRegion(window, width, height, corner, true);
}

void placeOn(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    }
    const int margin = scaled(kQuickPanelMargin, uiScale);
    SetWindowPos(quick().window, HWND_TOPMOST, info.rcWork.left + margin, info.rcWork.top + margin,
                 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

HMONITOR foregroundMonitor() {
    HWND foreground = GetForegroundWindow();
    if (foreground) {
        return MonitorFromWindow(foreground, MONITOR_DEFAULTTOPRIMARY);
    }
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

LRESULT CALLBACK quickPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool createPanel() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(instance, kQuickPanelClass, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = quickPanelProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kQuickPanelClass;
        if (!RegisterClassExW(&windowClass)) {
            return false;
        }
    }
    const int width = scaled(kQuickPanelWidth, uiScale);
    const int height = scaled(quickPanelHeight(hooks::recentRecordings().size()), uiScale);
    quick().window =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kQuickPanelClass, kQuickPanelTitle,
                        WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance, nullptr);
    if (!quick().window) {
        return false;
    }
    excludeFromCapture(quick().window);
    return true;
}

void showQuickPanel() {
    AppContext& ctx = app();
    if (ctx.keyCapture != PanelButton::None) {
        hooks::cancelKeyCapture();
        refreshUi();
    }
    if (!quick().window && !createPanel()) {
        showMainWindow();
        return;
    }
    hooks::hideNotice();
    hooks::rebuildRecentRecordings();
    applySize();
    placeOn(foregroundMonitor());
    HWND window = quick().window;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    // With the capture a click anywhere else reaches the panel and closes it.
    if (GetForegroundWindow() == window) {
        SetCapture(window);
    }
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void hidePanel() {
    QuickPanel& panel = quick();
    if (!panel.window) {
        return;
    }
    KillTimer(panel.window, kTimerQuickPanelHide);
    if (GetCapture() == panel.window) {
        ReleaseCapture();
    }
    if (IsWindowVisible(panel.window)) {
        ShowWindow(panel.window, SW_HIDE);
    }
    panel.hover = panel.focus = panel.pressed = 0;
}

void refreshQuickPanel(bool rebuild) {
    if (!visible()) {
        return;
    }
    if (rebuild) {
        hooks::rebuildRecentRecordings();
        quick().hover = quick().focus = quick().pressed = 0;
        applySize();
    }
    repaint();
}

void flip(std::atomic<bool>& flag) {
    bool value = flag.load();
    while (!flag.compare_exchange_weak(value, !value)) {
    }
}

void showInFolder(const std::wstring& path) {
    wchar_t windows[260];
    const UINT length = GetWindowsDirectoryW(windows, 260);
    if (length != 0 && length <= 259) {
        const std::wstring explorer = std::wstring(windows, length) + L"\\explorer.exe";
        const std::wstring parameters = L"/select,\"" + path + L"\"";
        const HINSTANCE result = ShellExecuteW(nullptr, L"open", explorer.c_str(),
                                               parameters.c_str(), nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) > 32) {
            return;
        }
    }
    openFile(mainWindow(), recordingsFolder);
}

void runEntryItem(const QuickPanelView& view, int item) {
    const std::wstring path = view.recent[quickEntryOf(item)].path;
    if (!PathFileExistsW(path.c_str())) {
        refreshQuickPanel(true);
        return;
    }
    hidePanel();
    switch (quickEntryAction(item)) {
        case QuickEntryAction::Open:
            openFile(mainWindow(), path);
            break;
        case QuickEntryAction::OrderNumber:
            hooks::openOrderNumberDialog(path);
            break;
        case QuickEntryAction::Copy:
            hooks::copyVideo(path);
            break;
        case QuickEntryAction::ShowInFolder:
            showInFolder(path);
            break;
    }
}

void runQuickPanelItem(int item) {
    AppContext& ctx = app();
    const QuickPanelView view = currentView();
    if (ctx.exiting || !quickPanelItemEnabled(view, item)) {
        return;
    }
    switch (item) {
        case kQuickItemRecord:
            hidePanel();
            if (ctx.state == AppState::Idle) {
                startRecording();
            } else {
                requestStop();
            }
            return;
        case kQuickItemSound:
        case kQuickItemMic:
            if (ctx.state == AppState::Recording) {
                flip(item == kQuickItemSound ? ctx.session.soundMuted : ctx.session.micMuted);
            } else {
                bool& setting = item == kQuickItemSound ? ctx.settings.sound : ctx.settings.mic;
                setting = !setting;
            }
            refreshUi();
            repaint();
            return;
        case kQuickItemGallery:
            hidePanel();
            if (ctx.state != AppState::Idle) {
                openFile(mainWindow(), recordingsFolder);
            } else if (!ctx.modalOpen && !ctx.gameWait()) {
                hooks::openGallery();
            }
            return;
        case kQuickItemSettings:
            hidePanel();
            showMainWindow();
            return;
        case kQuickItemClose:
            hidePanel();
            return;
        default:
            runEntryItem(view, item);
            return;
    }
}

POINT pointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

bool insideClient(HWND window, POINT point) {
    RECT client;
    GetClientRect(window, &client);
    return PtInRect(&client, point) != FALSE;
}

int itemAtPoint(HWND window, POINT point) {
    if (!insideClient(window, point)) {
        return kQuickItemNone;
    }
    return quickPanelItemAt(point.x, point.y, uiScale, hooks::recentRecordings().size());
}

void setItemCursor(int item) {
    SetCursor(LoadCursorW(nullptr, itemEnabled(item) ? IDC_HAND : IDC_ARROW));
}

void moveFocus(int step) {
    QuickPanel& panel = quick();
    panel.focus = quickPanelNextFocus(currentView(), panel.focus, step);
    panel.hover = 0;
    repaint();
}

bool onKeyDown(WPARAM key, LPARAM lParam) {
    const bool repeat = (lParam & (1 << 30)) != 0;
    switch (key) {
        case VK_TAB:
            moveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : +1);
            return true;
        case VK_DOWN:
            moveFocus(+1);
            return true;
        case VK_UP:
            moveFocus(-1);
            return true;
        case VK_RETURN:
        case VK_SPACE:
            if (!repeat) {
                runQuickPanelItem(quick().focus != 0 ? quick().focus : quick().hover);
            }
            return true;
        case VK_ESCAPE:
            hidePanel();
            return true;
        case 'C':
            if (GetKeyState(VK_CONTROL) < 0 && !hooks::recentRecordings().empty()) {
                if (!repeat) {
                    runQuickPanelItem(quickPanelCopyItem(currentView()));
                }
                return true;
            }
            return false;
        default:
            return false;
    }
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const QuickPanelView view = currentView();
    paintBuffered(dc, 0, 0, client.right, client.bottom, uiScale,
                  [&view](Gdiplus::Graphics& g) { paintQuickPanel(g, view); });
    EndPaint(window, &ps);
}

LRESULT CALLBACK quickPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    QuickPanel& panel = quick();
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE || !IsWindowVisible(window)) {
                KillTimer(window, kTimerQuickPanelHide);
            } else {
                SetTimer(window, kTimerQuickPanelHide, kHideDelayMs, nullptr);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kTimerQuickPanelHide) {
                KillTimer(window, kTimerQuickPanelHide);
                if (IsWindowVisible(window) && GetForegroundWindow() != window) {
                    hidePanel();
                }
            }
            return 0;
        case WM_CLOSE:
        case WM_RBUTTONDOWN:
            hidePanel();
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT at;
                GetCursorPos(&at);
                ScreenToClient(window, &at);
                setItemCursor(itemAtPoint(window, at));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const int item = itemAtPoint(window, pointOf(lParam));
            if (item != panel.hover) {
                panel.hover = item;
                panel.focus = 0;
                repaint();
            }
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window;
            TrackMouseEvent(&track);
            if (GetCapture() == window) {
                setItemCursor(item);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            panel.hover = 0;
            repaint();
            return 0;
        case WM_LBUTTONDOWN: {
            const POINT point = pointOf(lParam);
            if (insideClient(window, point)) {
                panel.pressed = itemAtPoint(window, point);
            } else {
                hidePanel();
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            const int pressed = panel.pressed;
            panel.pressed = 0;
            const int item = itemAtPoint(window, pointOf(lParam));
            if (item != kQuickItemNone && item == pressed) {
                runQuickPanelItem(item);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (onKeyDown(wParam, lParam)) {
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

namespace hooks {

void toggleQuickPanel() {
    if (visible()) {
        hidePanel();
        return;
    }
    const AppContext& ctx = app();
    if (!ctx.exiting && !ctx.modalOpen && IsWindowEnabled(mainWindow())) {
        showQuickPanel();
    }
}

void hideQuickPanel() {
    hidePanel();
}

void repaintQuickPanel() {
    refreshQuickPanel(false);
}

void refreshQuickPanel(bool rebuild) {
    zelk::refreshQuickPanel(rebuild);
}

void placeQuickPanel() {
    if (visible()) {
        placeOn(MonitorFromWindow(quick().window, MONITOR_DEFAULTTOPRIMARY));
    }
}

bool quickPanelVisible() {
    return visible();
}

WindowHandle quickPanelWindow() {
    return quick().window;
}

void destroyQuickPanel() {
    QuickPanel& panel = quick();
    if (panel.window) {
        KillTimer(panel.window, kTimerQuickPanelHide);
        DestroyWindow(panel.window);
    }
    panel = {};
}

}  // namespace hooks

}  // namespace zelk
