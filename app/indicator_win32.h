#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "app/capture_exclusion_win32.h"
#include "app/program_values.h"
#include "base/gdi_handles_win32.h"
#include "base/platform_types.h"
#include "overlays/indicator_placement.h"
#include "settings/app_settings.h"
#include "settings/key_value_store.h"
#include "ui/app_state.h"

namespace zelk {

// What the recording indicator needs from the controller.
class IndicatorHost {
public:
    virtual ~IndicatorHost() = default;
    virtual AppState appState() = 0;
    // The state animation's eased progress, 1 when settled.
    virtual double stateProgress() = 0;
    // Recording with the microphone on and not muted: the bars move.
    virtual bool microphoneLive() = 0;
    // The settings; a drag changes the indicator's own position in them.
    virtual AppSettings& appSettings() = 0;
    // The rectangle being recorded, in virtual-screen coordinates.
    virtual Rect captureRect() = 0;
};

// The work area of the monitor of the recorded rectangle, or the rectangle
// itself when the system gives none.
Rect recordedWorkArea(const Rect& capture, bool defaultToPrimary);

// The recording indicator: a layered pill above everything, never activated,
// kept out of screen captures where Windows can do that. It stops the
// recording on a click (kMessageIndicatorStop to the main window) and can be
// dragged anywhere; after a save it lingers a moment.
class Indicator {
public:
    Indicator(HWND mainWindow, IndicatorHost& host, const ProgramValues& values,
              KeyValueStore& store, CaptureExclusion& capture = systemCaptureExclusion())
        : mainWindow_(mainWindow), host_(host), values_(values), store_(store), capture_(capture) {}
    Indicator(const Indicator&) = delete;
    Indicator& operator=(const Indicator&) = delete;
    ~Indicator() { destroy(); }

    // Shown while recording and while it lingers, hidden otherwise.
    void update();
    // The microphone bars' next phase while recording.
    void repaintBlink();
    void hide();
    void destroy();

    // It stays on screen after a save until this GetTickCount64 value (0:
    // it does not linger).
    std::uint64_t lingerUntil() const { return lingerUntil_; }
    void lingerUntil(std::uint64_t until) { lingerUntil_ = until; }

    // The window's rectangle while it is on screen, none otherwise.
    std::optional<Rect> visibleRect() const;
    // The same only while it lingers after a save (the notice sits above it).
    std::optional<Rect> lingeringRect() const;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    std::int32_t currentBarPhase();
    void releaseBitmap();
    bool ensureBitmap(PixelSize size);
    void paint();
    Rect placementArea();
    bool create();
    void place();
    void dragTo(PixelPoint cursor);

    HWND mainWindow_;
    IndicatorHost& host_;
    const ProgramValues& values_;
    KeyValueStore& store_;
    CaptureExclusion& capture_;
    std::uint64_t lingerUntil_ = 0;
    HWND window_ = nullptr;
    // The pixels live on between paints; recreated only for a new size. The
    // bitmap is selected into the memory context, which is released first.
    UniqueBitmap bitmap_;
    UniqueMemoryDc memory_;
    HGDIOBJ previous_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    PixelSize bitmapSize_;
    PixelSize size_;
    bool tracking_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    bool pressedWhileRecording_ = false;
    bool moved_ = false;
    PixelPoint pressPoint_;
    std::int32_t barPhase_ = -1;
};

}  // namespace zelk
