/*
 * Runs a small topmost panel from which recording, sound sources and recent files are controlled
 * by mouse or keyboard. Input is turned into an item number, and runItem() carries it out through
 * the host, which holds the recording state and the recent list. Hover, focus and pressed items
 * are kept here and go into a fresh view for each drawing or test. A changed look goes through
 * invalidate(), which pushes a layered picture or asks for a repaint. Mouse capture and a short
 * timer after losing activation close the panel when the user turns elsewhere.
 */
#include "app/quick_panel_win32.h"

#include <windowsx.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <atomic>

#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "library/library_ui_win32.h"
#include "ui/card_shape.h"
#include "ui/panel_render_win32.h"
#include "ui/quick_panel_paint_win32.h"

namespace zelk {

namespace {

constexpr wchar_t kQuickPanelClass[] = L"ZelkPanel14";
constexpr wchar_t kQuickPanelTitle[] = L"Зелк — Быстрая панель";
// The time a lost activation has to come back before the panel closes; WM_TIMER looks at the
// foreground window again when it has passed.
constexpr UINT kHideDelayMs = 160;

HMONITOR foregroundMonitor() {
    HWND foreground = GetForegroundWindow();
    if (foreground) {
        return MonitorFromWindow(foreground, MONITOR_DEFAULTTOPRIMARY);
    }
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

// A failed exchange loads the flag's present value into `value`, so the retry negates what another
// thread has just written and that change is not lost.
void flip(std::atomic<bool>& flag) {
    bool value = flag.load();
    while (!flag.compare_exchange_weak(value, !value)) {
    }
}

// The coordinates are signed: with the capture, a point left of or above the window arrives as a
// negative number, which LOWORD and HIWORD would turn into a large positive one.
POINT pointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

}  // namespace

bool QuickPanel::visible() const {
    return window_ && IsWindowVisible(window_);
}

QuickPanelView QuickPanel::currentView() {
    QuickPanelView view;
    view.panel = host_.panelView();
    view.recent = host_.recentRecordings();
    view.hover = hover_;
    view.focus = focus_;
    view.pressed = pressed_;
    return view;
}

bool QuickPanel::itemEnabled(int item) {
    return quickPanelItemEnabled(currentView(), item);
}

// A failed push falls through to an ordinary repaint request, but paint() draws only while
// card_.layered() is false.
void QuickPanel::invalidate() {
    if (!window_) {
        return;
    }
    if (card_.layered() &&
        card_.push(renderQuickPanelLayered(currentView(), values_.uiScale), cardRect())) {
        return;
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// The height follows the number of recent recordings, so a changed list also changes this
// rectangle; the window itself takes the new size in applySize().
Rect QuickPanel::cardRect() const {
    const float scale = values_.uiScale;
    const int width = scaled(kQuickPanelWidth, scale);
    const int height = scaled(quickPanelHeight(host_.recentRecordings().size()), scale);
    return {cardTopLeft_.x, cardTopLeft_.y, cardTopLeft_.x + width, cardTopLeft_.y + height};
}

// Client coordinates start at the window's corner, the card at cardOrigin() within it. With an
// origin of 12, a click at x = 20 is at x = 8 on the card. The corner constant is a diameter,
// hence the half for the radius.
bool QuickPanel::onCard(POINT client) const {
    const POINT origin = card_.cardOrigin();
    const Rect card = cardRect();
    const float radius = static_cast<float>(scaled(kQuickPanelCorner, values_.uiScale)) / 2;
    return onRoundedCard(client.x - origin.x, client.y - origin.y, card.width(), card.height(),
                         radius);
}

// The window's size and rounded shape for the current recent list.
void QuickPanel::applySize() {
    card_.setLook(scaled(kQuickPanelCorner, values_.uiScale), values_.uiScale);
    card_.place(cardRect());
}

// Creates the tooltip on first use; if that fails, the panel goes on without tips. The one-pixel
// bitmap is there just to give a Graphics to measure with. Measuring is done at scale 1, and the
// UI scale and the card's origin are handed to setAreaTips() separately.
void QuickPanel::updateTips() {
    if (!tips_.handle() && !tips_.create(window_, true, values_.uiScale)) {
        return;
    }
    Gdiplus::Bitmap measure(1, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics g(&measure);
    preparePanelGraphics(g, 1.0f);
    tips_.setAreaTips(quickPanelTips(g, currentView()), values_.uiScale, card_.cardOrigin());
}

// Puts the card one margin inside the top left of the monitor's work area: with a work area
// starting at x = 1920 and a scaled margin of 18, its left edge is at 1938. The size is left
// alone, so a changed height needs applySize() as well.
void QuickPanel::placeOn(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        // Without monitor data the primary monitor's work area stands in.
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    }
    const int margin = scaled(kQuickPanelMargin, values_.uiScale);
    cardTopLeft_ = POINT{info.rcWork.left + margin, info.rcWork.top + margin};
    card_.place(cardRect(), SWP_NOSIZE);
}

bool QuickPanel::create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The class outlives the window, so a panel created again after destroy() finds it here and
    // skips the registration.
    if (!GetClassInfoExW(instance, kQuickPanelClass, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kQuickPanelClass;
        if (!RegisterClassExW(&windowClass)) {
            return false;
        }
    }
    const Rect card = cardRect();
    const bool layered = values_.layeredWindows;
    // There is no WS_EX_NOACTIVATE here, unlike the overlay popups: the panel needs activation to
    // receive keys. `this` goes along as the creation parameter for windowOwner() to store.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | (layered ? WS_EX_LAYERED : 0),
                              kQuickPanelClass, kQuickPanelTitle, WS_POPUP, 0, 0, card.width(),
                              card.height(), nullptr, nullptr, instance, this);
    if (!window_) {
        return false;
    }
    card_.attach(window_, layered, scaled(kQuickPanelCorner, values_.uiScale), values_.uiScale);
    excludeFromCapture(window_, capture_);
    return true;
}

void QuickPanel::show() {
    if (host_.flags().keyCapture) {
        host_.cancelKeyCapture();
        host_.refreshUi();
    }
    // If the window cannot be created, the user gets the main window instead.
    if (!window_ && !create()) {
        host_.showMainWindow();
        return;
    }
    host_.hideNotice();
    host_.rebuildRecentRecordings();
    // The foreground window has to be read before SetForegroundWindow() below, or the panel would
    // be asking about itself. The list is rebuilt earlier still, because the card's height depends
    // on it.
    placeOn(foregroundMonitor());
    applySize();
    updateTips();
    // The picture first: a layered window shows nothing before it.
    invalidate();
    ShowWindow(window_, SW_SHOW);
    // Wine drops the picture a hidden layered window was given: once more
    // now that it shows (the same picture again on Windows).
    invalidate();
    SetForegroundWindow(window_);
    SetFocus(window_);
    // With the capture a click anywhere else reaches the panel and closes it.
    if (GetForegroundWindow() == window_) {
        SetCapture(window_);
    }
    UpdateWindow(window_);
}

// Besides hiding the window, this drops what would outlast it: the pending hide timer, the mouse
// capture, an open tip and the marked items. The next show() therefore starts with nothing
// hovered, focused or pressed.
void QuickPanel::hide() {
    if (!window_) {
        return;
    }
    KillTimer(window_, kTimerQuickPanelHide);
    if (GetCapture() == window_) {
        ReleaseCapture();
    }
    if (tips_.handle()) {
        SendMessageW(tips_.handle(), TTM_POP, 0, 0);
    }
    if (IsWindowVisible(window_)) {
        ShowWindow(window_, SW_HIDE);
    }
    hover_ = focus_ = pressed_ = 0;
}

void QuickPanel::refresh(bool rebuild) {
    if (!visible()) {
        return;
    }
    // Entry items are tied to positions in the recent list, so after a rebuild an old number could
    // mean another recording; the marks are cleared before the new size, tips and picture are
    // made.
    if (rebuild) {
        host_.rebuildRecentRecordings();
        hover_ = focus_ = pressed_ = 0;
        applySize();
        updateTips();
    }
    invalidate();
}

void QuickPanel::showInFolder(const std::wstring& path) {
    wchar_t windows[260];
    const UINT length = GetWindowsDirectoryW(windows, 260);
    // GetWindowsDirectoryW returns 0 on failure and the needed size when the buffer is too small,
    // so a larger length means that no usable path was written.
    if (length != 0 && length <= 259) {
        const std::wstring explorer = std::wstring(windows, length) + L"\\explorer.exe";
        const std::wstring parameters = L"/select,\"" + path + L"\"";
        const HINSTANCE result = ShellExecuteW(nullptr, L"open", explorer.c_str(),
                                               parameters.c_str(), nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success with a value above 32; anything else falls through to
        // opening the recordings folder.
        if (reinterpret_cast<INT_PTR>(result) > 32) {
            return;
        }
    }
    openFile(mainWindow_, values_.recordingsFolder);
}

// The path is copied out of the view first. If the file has gone, the list is rebuilt and the
// panel stays open, so the user sees the entry disappear; otherwise the panel hides before the
// action runs.
void QuickPanel::runEntryItem(const QuickPanelView& view, int item) {
    const std::wstring path = view.recent[quickEntryOf(item)].path;
    if (!PathFileExistsW(path.c_str())) {
        refresh(true);
        return;
    }
    hide();
    switch (quickEntryAction(item)) {
        case QuickEntryAction::Open:
            openFile(mainWindow_, path);
            break;
        case QuickEntryAction::OrderNumber:
            host_.openOrderNumberDialog(path);
            break;
        case QuickEntryAction::Copy:
            host_.copyVideo(path);
            break;
        case QuickEntryAction::ShowInFolder:
            showInFolder(path);
            break;
    }
}

// Mouse and keyboard both end here, so the exiting and enabled checks cover either way in.
void QuickPanel::runItem(int item) {
    const QuickPanelView view = currentView();
    if (host_.flags().exiting || !quickPanelItemEnabled(view, item)) {
        return;
    }
    const AppState state = host_.flags().state;
    switch (item) {
        case kQuickItemRecord:
            // The state is read again after hiding. Any state but Idle leads to a stop request,
            // not just Recording.
            hide();
            if (host_.flags().state == AppState::Idle) {
                host_.startRecording();
            } else {
                host_.requestStop();
            }
            return;
        case kQuickItemSound:
        case kQuickItemMic:
            // While recording, the switch flips the running session's mute and leaves the setting
            // alone; in other states it flips the setting. Pressing the sound item during a
            // recording thus changes soundMuted, while settings.sound keeps its value for later
            // recordings. The mutes are atomic, hence flip().
            if (state == AppState::Recording) {
                Session& session = host_.session();
                flip(item == kQuickItemSound ? session.soundMuted : session.micMuted);
            } else {
                AppSettings& settings = host_.appSettings();
                bool& setting = item == kQuickItemSound ? settings.sound : settings.mic;
                setting = !setting;
            }
            host_.refreshUi();
            invalidate();
            return;
        case kQuickItemGallery: {
            hide();
            const ControllerFlags flags = host_.flags();
            // When not idle, the recordings folder opens in place of the gallery. When idle with a
            // box open or a game being waited for, the panel merely closes.
            if (flags.state != AppState::Idle) {
                openFile(mainWindow_, values_.recordingsFolder);
            } else if (!flags.modalOpen && !flags.gameWait) {
                host_.openGallery();
            }
            return;
        }
        case kQuickItemSettings:
            hide();
            host_.showMainWindow();
            return;
        case kQuickItemClose:
            hide();
            return;
        // The remaining numbers are taken as entry items. runEntryItem() indexes the list without
        // a check of its own, so it relies on the enabled test above.
        default:
            runEntryItem(view, item);
            return;
    }
}

// The card test comes first, so the shadow and the cut-off corners give no item even where an
// item's rectangle might reach.
int QuickPanel::itemAtPoint(POINT point) {
    if (!onCard(point)) {
        return kQuickItemNone;
    }
    const POINT origin = card_.cardOrigin();
    return quickPanelItemAt(point.x - origin.x, point.y - origin.y, values_.uiScale,
                            host_.recentRecordings().size());
}

void QuickPanel::setItemCursor(int item) {
    SetCursor(LoadCursorW(nullptr, itemEnabled(item) ? IDC_HAND : IDC_ARROW));
}

// Keyboard focus and mouse hover replace each other: a step here clears the hover, and moving the
// mouse to another item clears the focus.
void QuickPanel::moveFocus(int step) {
    focus_ = quickPanelNextFocus(currentView(), focus_, step);
    hover_ = 0;
    invalidate();
}

bool QuickPanel::onKeyDown(WPARAM key, LPARAM lParam) {
    // Bit 30 is set when the key was already down. Holding Enter or Space therefore runs its item
    // once instead of switching it back and forth.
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
                runItem(focus_ != 0 ? focus_ : hover_);
            }
            return true;
        case VK_ESCAPE:
            hide();
            return true;
        case 'C':
            // With an empty list the key is left to the default procedure. Otherwise a repeat is
            // swallowed without copying again.
            if (GetKeyState(VK_CONTROL) < 0 && !host_.recentRecordings().empty()) {
                if (!repeat) {
                    runItem(quickPanelCopyItem(currentView()));
                }
                return true;
            }
            return false;
        default:
            return false;
    }
}

void QuickPanel::paint(HWND window) {
    // Without the validation the system would keep sending WM_PAINT for the same area.
    if (card_.layered()) {
        // The layered picture is pushed by invalidate(), not painted.
        ValidateRect(window, nullptr);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const QuickPanelView view = currentView();
    paintBuffered(dc, 0, 0, client.right, client.bottom, values_.uiScale,
                  [&view](Gdiplus::Graphics& g) { paintQuickPanel(g, view); });
    EndPaint(window, &ps);
}

// Messages that come before WM_NCCREATE has stored the owner get a null panel and the default
// handling.
LRESULT CALLBACK QuickPanel::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (QuickPanel* panel = windowOwnerAs<QuickPanel>(window, message, lParam)) {
        return panel->handle(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT QuickPanel::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        // Reports the background as erased, since paint() covers the whole client area; erasing
        // first would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE || !IsWindowVisible(window)) {
                KillTimer(window, kTimerQuickPanelHide);
                // The system may make the panel the foreground window after
                // show() looked: the capture that sees a click elsewhere then.
                if (LOWORD(wParam) != WA_INACTIVE && IsWindowVisible(window) &&
                    GetCapture() != window) {
                    SetCapture(window);
                }
            } else {
                // Activation can be lost for a moment, so the panel does not close at once: the
                // timer hides it if it is still not the foreground window after the delay.
                SetTimer(window, kTimerQuickPanelHide, kHideDelayMs, nullptr);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kTimerQuickPanelHide) {
                KillTimer(window, kTimerQuickPanelHide);
                if (IsWindowVisible(window) && GetForegroundWindow() != window) {
                    hide();
                }
            }
            return 0;
        case WM_CLOSE:
        case WM_RBUTTONDOWN:
            hide();
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT at;
                GetCursorPos(&at);
                ScreenToClient(window, &at);
                setItemCursor(itemAtPoint(at));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const int item = itemAtPoint(pointOf(lParam));
            // Moves within one item cause no new picture, and they leave the keyboard focus where
            // it is.
            if (item != hover_) {
                hover_ = item;
                focus_ = 0;
                invalidate();
            }
            // Leave tracking ends with each WM_MOUSELEAVE, so it is asked for again on every move.
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window;
            TrackMouseEvent(&track);
            // Windows sends no WM_SETCURSOR while the mouse is captured, so the cursor has to be
            // set here.
            if (GetCapture() == window) {
                setItemCursor(item);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            hover_ = 0;
            invalidate();
            return 0;
        case WM_LBUTTONDOWN: {
            // Beside the card, its shadow too, is outside (seen thanks to
            // the capture).
            const POINT point = pointOf(lParam);
            if (onCard(point)) {
                pressed_ = itemAtPoint(point);
                if (pressed_ != kQuickItemNone) {
                    invalidate();
                }
            } else {
                hide();
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            // An item runs only when press and release are on the same one; sliding off before
            // letting go cancels it. The mark is cleared before runItem(), which may hide the
            // panel or rebuild the list.
            const int pressed = pressed_;
            pressed_ = 0;
            if (pressed != kQuickItemNone) {
                invalidate();
            }
            const int item = itemAtPoint(pointOf(lParam));
            if (item != kQuickItemNone && item == pressed) {
                runItem(item);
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

void QuickPanel::toggle() {
    if (visible()) {
        hide();
        return;
    }
    const ControllerFlags flags = host_.flags();
    if (!flags.exiting && !flags.modalOpen && flags.mainWindowEnabled) {
        show();
    }
}

void QuickPanel::place() {
    if (visible()) {
        // Uses the panel's own monitor, not the foreground window's as show() does, so an open
        // panel stays where it is.
        placeOn(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY));
    }
}

void QuickPanel::rescale() {
    if (visible()) {
        // The size comes first, because place() moves the card without resizing it; tips and
        // picture then use the new scale.
        applySize();
        place();
        updateTips();
        invalidate();
    }
}

void QuickPanel::destroy() {
    if (window_) {
        KillTimer(window_, kTimerQuickPanelHide);
        // DestroyWindow() sends its last messages to handle() while it runs, so this object must
        // still be whole; the handle is cleared afterwards.
        DestroyWindow(window_);
    }
    window_ = nullptr;
    hover_ = focus_ = pressed_ = 0;
}

}  // namespace zelk
