/*
 * Shows the recording state in a small layered window and turns mouse input on it into a stop
 * request or a new stored position. update() drives it: it hides the window once idle and past the
 * linger time, and otherwise creates, sizes, places, paints and shows it as needed. Painting
 * renders into one bitmap kept between paints and hands it to UpdateLayeredWindow, so WM_PAINT
 * draws nothing. A press lives in flags shared by the mouse messages and ends in
 * WM_CAPTURECHANGED, whichever way the capture was lost.
 */
#include "app/indicator_win32.h"

#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "overlays/indicator_picture.h"

namespace zelk {

namespace {

constexpr wchar_t kIndicatorClass[] = L"ZelkIndicator";
constexpr wchar_t kIndicatorTitle[] = L"Зелк — Индикатор записи";

IndicatorMode displayMode(AppState state) {
    switch (state) {
        case AppState::Starting:
            return IndicatorMode::Starting;
        case AppState::Recording:
            return IndicatorMode::Recording;
        case AppState::Stopping:
            return IndicatorMode::Saving;
        // update() keeps the window up in Idle only while it lingers, so Idle is drawn as Saved.
        case AppState::Idle:
            break;
    }
    return IndicatorMode::Saved;
}

}  // namespace

// The flag matters only for a rectangle that touches no monitor. The work area leaves out the
// taskbar: 1920 x 1080 with a 40-pixel bar at the bottom gives 0, 0, 1920, 1040.
Rect recordedWorkArea(const Rect& capture, bool defaultToPrimary) {
    RECT rect{capture.left, capture.top, capture.right, capture.bottom};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromRect(
        &rect, defaultToPrimary ? MONITOR_DEFAULTTOPRIMARY : MONITOR_DEFAULTTONEAREST);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) {
        return capture;
    }
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

// Returns -1 for still bars: when the microphone is not live, when client-area animation is off in
// Windows, or when that query fails and animate keeps its FALSE.
std::int32_t Indicator::currentBarPhase() {
    if (!host_.microphoneLive()) {
        return -1;
    }
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    return animate ? indicatorBarPhase(GetTickCount64()) : -1;
}

void Indicator::releaseBitmap() {
    if (memory_) {
        // GDI does not delete a bitmap that is still selected into a context, so the earlier
        // object goes back in first.
        SelectObject(memory_.get(), previous_);
    }
    memory_.reset();
    bitmap_.reset();
    bits_ = nullptr;
    bitmapSize_ = {};
}

// The pixels belong to bitmap_, so bits_ is valid only until releaseBitmap(). After a failure
// bits_ is null and the next paint tries again.
bool Indicator::ensureBitmap(PixelSize size) {
    if (bits_ && bitmapSize_ == size) {
        return true;
    }
    releaseBitmap();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    memory_.reset(CreateCompatibleDC(nullptr));
    if (!bitmap_ || !memory_ || !bits) {
        releaseBitmap();
        return false;
    }
    previous_ = SelectObject(memory_.get(), bitmap_.get());
    bits_ = static_cast<std::uint8_t*>(bits);
    bitmapSize_ = size;
    return true;
}

void Indicator::paint() {
    if (!window_ || !ensureBitmap(size_)) {
        return;
    }
    IndicatorLook look;
    look.width = size_.width;
    look.height = size_.height;
    look.mode = displayMode(host_.appState());
    look.progress = host_.stateProgress();
    // The drawn phase is remembered so that repaintBlink() can tell whether a new paint would
    // change anything.
    look.barPhase = barPhase_ = currentBarPhase();
    look.stopSign = hovering_ && !pressed_;
    look.alphaPercent = host_.appSettings().islandAlpha;
    // Rows of 32-bit pixels need no padding, so the stride is four bytes a pixel: 100 pixels take
    // 400 bytes.
    renderIndicator(look, bits_, look.width * 4);
    RECT placed;
    // UpdateLayeredWindow also sets the position, so the current one is passed back; the window
    // must therefore be placed before it is painted.
    GetWindowRect(window_, &placed);
    POINT origin{placed.left, placed.top};
    POINT source{0, 0};
    SIZE extent{look.width, look.height};
    // A constant alpha of 255 leaves transparency to the pixels, whose colours AC_SRC_ALPHA
    // expects premultiplied.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window_, nullptr, &origin, &extent, memory_.get(), &source, 0, &blend,
                        ULW_ALPHA);
}

Rect Indicator::placementArea() {
    return recordedWorkArea(host_.captureRect(), false);
}

bool Indicator::create() {
    window_ = createOverlayWindow(kIndicatorClass, kIndicatorTitle, procedure, IDC_ARROW,
                                  WS_EX_LAYERED, size_.width, size_.height, this);
    if (!window_) {
        return false;
    }
    // The pill shows in recordings where Windows cannot exclude it.
    excludeFromCapture(window_, capture_);
    return true;
}

void Indicator::place() {
    const AppSettings& s = host_.appSettings();
    const PixelPoint corner = indicatorPlacement(placementArea(), size_, s.islandPos, s.islandX,
                                                 s.islandY, values_.uiScale);
    SetWindowPos(window_, HWND_TOPMOST, corner.x, corner.y, size_.width, size_.height,
                 SWP_NOACTIVATE);
}

// Takes the cursor in screen coordinates, while pressPoint_ is in client ones. Only the settings
// in memory change here; WM_CAPTURECHANGED writes them to the store once, at the end of the drag.
void Indicator::dragTo(PixelPoint cursor) {
    AppSettings& s = host_.appSettings();
    const IndicatorDrag drag = indicatorDragPosition(placementArea(), size_, cursor, pressPoint_);
    s.islandX = drag.islandX;
    s.islandY = drag.islandY;
    s.islandPos = static_cast<int>(IndicatorPosition::Custom);
    moved_ = true;
    SetWindowPos(window_, HWND_TOPMOST, drag.windowPosition.x, drag.windowPosition.y, 0, 0,
                 SWP_NOACTIVATE | SWP_NOSIZE);
}

LRESULT CALLBACK Indicator::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Indicator* indicator = windowOwnerAs<Indicator>(window, message, lParam)) {
        return indicator->handle(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Indicator::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            // A click is still delivered, but the window in front keeps the focus.
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            // Without validation Windows would keep sending WM_PAINT.
            ValidateRect(window, nullptr);
            return 0;
        case WM_MOUSEMOVE: {
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                // TME_LEAVE reports one leave and then expires, so the first move after each leave
                // arms it again. If arming fails, both flags stay false and the next move retries.
                tracking_ = hovering_ = TrackMouseEvent(&track) != FALSE;
                paint();
            }
            if (!pressed_ || (wParam & MK_LBUTTON) == 0) {
                return 0;
            }
            // With the mouse captured, the pointer can be left of or above the window, so the
            // words are read as signed: 0xFFF6 is -10, not 65526.
            const PixelPoint client{static_cast<short>(LOWORD(lParam)),
                                    static_cast<short>(HIWORD(lParam))};
            // The distance is tested only until the drag starts; after that even a move back to
            // the press point moves the window.
            if (!dragging_ && !indicatorDragStarts(pressPoint_, client, values_.uiScale)) {
                return 0;
            }
            dragging_ = true;
            // The pointer where this move happened, on the screen.
            POINT cursor{client.x, client.y};
            ClientToScreen(window, &cursor);
            dragTo({cursor.x, cursor.y});
            return 0;
        }
        case WM_LBUTTONDOWN:
            dragging_ = false;
            pressed_ = true;
            moved_ = false;
            pressedWhileRecording_ = host_.appState() == AppState::Recording;
            pressPoint_ = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == window) {
                // A click stops only if the state was Recording at both press and release. This is
                // worked out before ReleaseCapture, which sends WM_CAPTURECHANGED at once and
                // clears pressed_ and dragging_.
                const bool stop = pressedWhileRecording_ && pressed_ && !dragging_ &&
                                  host_.appState() == AppState::Recording;
                ReleaseCapture();
                if (stop) {
                    PostMessageW(mainWindow_, kMessageIndicatorStop, 0, 0);
                }
            }
            return 0;
        case WM_CAPTURECHANGED: {
            const AppSettings& s = host_.appSettings();
            // Stores the position only after a real drag, and only if the setting is still Custom,
            // so a preset chosen meanwhile is not overwritten.
            if (moved_ && s.islandPos == static_cast<int>(IndicatorPosition::Custom)) {
                store_.writeDword(L"IslandX", static_cast<std::uint32_t>(s.islandX));
                store_.writeDword(L"IslandY", static_cast<std::uint32_t>(s.islandY));
                store_.writeDword(L"IslandPos", 5);
            }
            moved_ = false;
            pressed_ = false;
            dragging_ = false;
            paint();
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_ = false;
            hovering_ = false;
            paint();
            return 0;
        case WM_CLOSE:
            // Closing never destroys the window; outside Idle it asks for a stop instead.
            if (host_.appState() != AppState::Idle) {
                PostMessageW(mainWindow_, kMessageIndicatorStop, 0, 0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::optional<Rect> Indicator::visibleRect() const {
    if (!window_ || !IsWindowVisible(window_)) {
        return std::nullopt;
    }
    RECT placed;
    GetWindowRect(window_, &placed);
    return Rect{placed.left, placed.top, placed.right, placed.bottom};
}

std::optional<Rect> Indicator::lingeringRect() const {
    if (GetTickCount64() >= lingerUntil_) {
        return std::nullopt;
    }
    return visibleRect();
}

void Indicator::update() {
    // With lingerUntil_ at 5000, tick 4999 still shows the window and tick 5000 hides it.
    if (host_.appState() == AppState::Idle && GetTickCount64() >= lingerUntil_) {
        hide();
        return;
    }
    const PixelSize size = indicatorSize(host_.appSettings().islandScale, values_.uiScale);
    if (!window_) {
        // create() makes the window with size_, so it is set first. If creation fails, window_
        // stays null and the next update tries again.
        size_ = size;
        if (!create()) {
            return;
        }
    }
    // A visible window of unchanged size is not placed again, so updates during a drag do not pull
    // it back.
    if (IsWindowVisible(window_) && size == size_) {
        paint();
        return;
    }
    size_ = size;
    place();
    paint();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void Indicator::repaintBlink() {
    if (window_ && IsWindowVisible(window_) && currentBarPhase() != barPhase_) {
        paint();
    }
}

void Indicator::hide() {
    if (!window_) {
        return;
    }
    // Ends a press in progress through WM_CAPTURECHANGED, which also stores a dragged position.
    if (GetCapture() == window_) {
        ReleaseCapture();
    }
    ShowWindow(window_, SW_HIDE);
    hovering_ = false;
    tracking_ = false;
}

void Indicator::destroy() {
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    releaseBitmap();
}

}  // namespace zelk
