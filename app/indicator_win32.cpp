#include "app/indicator_win32.h"

#include <windows.h>

#include "app/app_context.h"
#include "app/controller_rules.h"
#include "app/later_hooks.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "base/gdi_handles_win32.h"
#include "overlays/indicator_picture.h"
#include "overlays/indicator_placement.h"
#include "settings/registry_store_win32.h"
#include "ui/process_values.h"

// The recording indicator: a layered pill above everything, never activated,
// kept out of screen captures where Windows can do that. It stops the
// recording on a click and can be dragged anywhere.
namespace zelk {

namespace {

constexpr wchar_t kIndicatorClass[] = L"ZelkIndicator";
constexpr wchar_t kIndicatorTitle[] = L"Зелк — Индикатор записи";

struct Indicator {
    HWND window = nullptr;
    // The pixels live on between paints; recreated only for a new size. The
    // bitmap is selected into the memory context, which is released first.
    UniqueBitmap bitmap;
    UniqueMemoryDc memory;
    HGDIOBJ previous = nullptr;
    std::uint8_t* bits = nullptr;
    PixelSize bitmapSize;
    PixelSize size;
    bool tracking = false;
    bool hovering = false;
    bool pressed = false;
    bool dragging = false;
    bool pressedWhileRecording = false;
    bool moved = false;
    PixelPoint pressPoint;
    std::int32_t barPhase = -1;
};

Indicator indicator;

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

IndicatorMode displayMode() {
    switch (app().state) {
        case AppState::Starting:
            return IndicatorMode::Starting;
        case AppState::Recording:
            return IndicatorMode::Recording;
        case AppState::Stopping:
            return IndicatorMode::Saving;
        case AppState::Idle:
            break;
    }
    return IndicatorMode::Saved;
}

double stateProgress() {
    const AppContext& ctx = app();
    if (!ctx.animationsEnabled || ctx.stateAnimationStart == 0) {
        return 1.0;
    }
    return easedProgress(GetTickCount() - ctx.stateAnimationStart, kStateAnimationMs);
}

std::int32_t currentBarPhase() {
    const AppContext& ctx = app();
    if (ctx.state != AppState::Recording || !ctx.session.micActive || ctx.session.micMuted) {
        return -1;
    }
    BOOL animate = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0);
    return animate ? indicatorBarPhase(GetTickCount64()) : -1;
}

void releaseBitmap() {
    if (indicator.memory) {
        SelectObject(indicator.memory.get(), indicator.previous);
    }
    indicator.memory.reset();
    indicator.bitmap.reset();
    indicator.bits = nullptr;
    indicator.bitmapSize = {};
}

bool ensureBitmap(PixelSize size) {
    if (indicator.bits && indicator.bitmapSize == size) {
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
    indicator.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    indicator.memory.reset(CreateCompatibleDC(nullptr));
    if (!indicator.bitmap || !indicator.memory || !bits) {
        releaseBitmap();
        return false;
    }
    indicator.previous = SelectObject(indicator.memory.get(), indicator.bitmap.get());
    indicator.bits = static_cast<std::uint8_t*>(bits);
    indicator.bitmapSize = size;
    return true;
}

void paintIndicator() {
    if (!indicator.window || !ensureBitmap(indicator.size)) {
        return;
    }
    IndicatorLook look;
    look.width = indicator.size.width;
    look.height = indicator.size.height;
    look.mode = displayMode();
    look.progress = stateProgress();
    look.barPhase = indicator.barPhase = currentBarPhase();
    look.stopSign = indicator.hovering && !indicator.pressed;
    look.alphaPercent = app().settings.islandAlpha;
    renderIndicator(look, indicator.bits, look.width * 4);
    RECT placed;
    GetWindowRect(indicator.window, &placed);
    POINT origin{placed.left, placed.top};
    POINT source{0, 0};
    SIZE extent{look.width, look.height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(indicator.window, nullptr, &origin, &extent, indicator.memory.get(),
                        &source, 0, &blend, ULW_ALPHA);
}

Rect placementArea() {
    return recordedWorkArea(false);
}

LRESULT CALLBACK indicatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool createIndicator() {
    indicator.window =
        createOverlayWindow(kIndicatorClass, kIndicatorTitle, indicatorProc, IDC_ARROW,
                            WS_EX_LAYERED, indicator.size.width, indicator.size.height);
    if (!indicator.window) {
        return false;
    }
    // The pill shows in recordings where Windows cannot exclude it.
    excludeFromCapture(indicator.window);
    return true;
}

void placeIndicator() {
    const AppSettings& s = app().settings;
    const PixelPoint corner = indicatorPlacement(placementArea(), indicator.size, s.islandPos,
                                                 s.islandX, s.islandY, uiScale);
    SetWindowPos(indicator.window, HWND_TOPMOST, corner.x, corner.y, indicator.size.width,
                 indicator.size.height, SWP_NOACTIVATE);
}

void dragTo(PixelPoint cursor) {
    AppSettings& s = app().settings;
    const IndicatorDrag drag =
        indicatorDragPosition(placementArea(), indicator.size, cursor, indicator.pressPoint);
    s.islandX = drag.islandX;
    s.islandY = drag.islandY;
    s.islandPos = static_cast<int>(IndicatorPosition::Custom);
    indicator.moved = true;
    SetWindowPos(indicator.window, HWND_TOPMOST, drag.windowPosition.x, drag.windowPosition.y, 0, 0,
                 SWP_NOACTIVATE | SWP_NOSIZE);
}

LRESULT CALLBACK indicatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AppContext& ctx = app();
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_MOUSEMOVE: {
            if (!indicator.tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                indicator.tracking = indicator.hovering = TrackMouseEvent(&track) != FALSE;
                paintIndicator();
            }
            if (!indicator.pressed || (wParam & MK_LBUTTON) == 0) {
                return 0;
            }
            const PixelPoint client{static_cast<short>(LOWORD(lParam)),
                                    static_cast<short>(HIWORD(lParam))};
            if (!indicator.dragging &&
                !indicatorDragStarts(indicator.pressPoint, client, uiScale)) {
                return 0;
            }
            indicator.dragging = true;
            // The pointer where this move happened, on the screen.
            POINT cursor{client.x, client.y};
            ClientToScreen(window, &cursor);
            dragTo({cursor.x, cursor.y});
            return 0;
        }
        case WM_LBUTTONDOWN:
            indicator.dragging = false;
            indicator.pressed = true;
            indicator.moved = false;
            indicator.pressedWhileRecording = ctx.state == AppState::Recording;
            indicator.pressPoint = {static_cast<short>(LOWORD(lParam)),
                                    static_cast<short>(HIWORD(lParam))};
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == window) {
                const bool stop = indicator.pressedWhileRecording && indicator.pressed &&
                                  !indicator.dragging && ctx.state == AppState::Recording;
                ReleaseCapture();
                if (stop) {
                    PostMessageW(mainWindow(), kMessageIndicatorStop, 0, 0);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (indicator.moved &&
                ctx.settings.islandPos == static_cast<int>(IndicatorPosition::Custom)) {
                KeyValueStore& store = programStore();
                store.writeDword(L"IslandX", static_cast<std::uint32_t>(ctx.settings.islandX));
                store.writeDword(L"IslandY", static_cast<std::uint32_t>(ctx.settings.islandY));
                store.writeDword(L"IslandPos", 5);
            }
            indicator.moved = false;
            indicator.pressed = false;
            indicator.dragging = false;
            paintIndicator();
            return 0;
        case WM_MOUSELEAVE:
            indicator.tracking = false;
            indicator.hovering = false;
            paintIndicator();
            return 0;
        case WM_CLOSE:
            if (ctx.state != AppState::Idle) {
                PostMessageW(mainWindow(), kMessageIndicatorStop, 0, 0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Rect recordedWorkArea(bool defaultToPrimary) {
    const Rect& capture = app().captureRect;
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

std::optional<Rect> visibleIndicatorRect() {
    if (!indicator.window || !IsWindowVisible(indicator.window)) {
        return std::nullopt;
    }
    RECT placed;
    GetWindowRect(indicator.window, &placed);
    return Rect{placed.left, placed.top, placed.right, placed.bottom};
}

std::optional<Rect> lingeringIndicatorRect() {
    if (GetTickCount64() >= app().indicatorLingerUntil) {
        return std::nullopt;
    }
    return visibleIndicatorRect();
}

namespace hooks {

void updateIndicator() {
    AppContext& ctx = app();
    if (ctx.state == AppState::Idle && GetTickCount64() >= ctx.indicatorLingerUntil) {
        hideIndicator();
        return;
    }
    const PixelSize size = indicatorSize(ctx.settings.islandScale, uiScale);
    if (!indicator.window) {
        indicator.size = size;
        if (!createIndicator()) {
            return;
        }
    }
    if (IsWindowVisible(indicator.window) && size == indicator.size) {
        paintIndicator();
        return;
    }
    indicator.size = size;
    placeIndicator();
    paintIndicator();
    SetWindowPos(indicator.window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void repaintIndicatorBlink() {
    if (indicator.window && IsWindowVisible(indicator.window) &&
        currentBarPhase() != indicator.barPhase) {
        paintIndicator();
    }
}

void hideIndicator() {
    if (!indicator.window) {
        return;
    }
    if (GetCapture() == indicator.window) {
        ReleaseCapture();
    }
    ShowWindow(indicator.window, SW_HIDE);
    indicator.hovering = false;
    indicator.tracking = false;
}

void destroyIndicator() {
    if (indicator.window) {
        DestroyWindow(indicator.window);
        indicator.window = nullptr;
    }
    releaseBitmap();
}

}  // namespace hooks
}  // namespace zelk
