#pragma once

#include <windows.h>

#include <cstdint>

#include "app/capture_exclusion_win32.h"
#include "app/controller_flags.h"
#include "app/program_values.h"
#include "base/gdi_handles_win32.h"
#include "base/platform_types.h"
#include "overlays/game_button_rules.h"
#include "settings/app_settings.h"

namespace zelk {

// What the game button needs from the controller.
class GameButtonHost {
public:
    virtual ~GameButtonHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual const AppSettings& appSettings() = 0;
    // The indicator lingers after a save until this GetTickCount64 value.
    virtual std::uint64_t indicatorLingerUntil() = 0;
    // The game in front for the button (any normal window with anyWindow),
    // without the full-screen test.
    virtual WindowHandle buttonTarget(bool anyWindow) = 0;
};

// The button's picture: a top-down 32-bit DIB selected into a memory DC.
class ButtonCanvas {
public:
    ButtonCanvas() = default;
    ButtonCanvas(const ButtonCanvas&) = delete;
    ButtonCanvas& operator=(const ButtonCanvas&) = delete;
    ~ButtonCanvas() { release(); }
    bool ensure(int size);
    HDC dc() const { return dc_.get(); }
    std::uint8_t* bits() const { return static_cast<std::uint8_t*>(bits_); }
    int size() const { return size_; }

private:
    void release();

    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    int size_ = 0;
};

// The record button drawn in a corner of the game window while the program
// is idle. It never takes activation from the game; a click is posted to the
// main window as kMessageGameButton.
class GameButton {
public:
    GameButton(HWND mainWindow, GameButtonHost& host, const ProgramValues& values,
               CaptureExclusion& capture = systemCaptureExclusion())
        : mainWindow_(mainWindow), host_(host), values_(values), capture_(capture) {}
    GameButton(const GameButton&) = delete;
    GameButton& operator=(const GameButton&) = delete;
    ~GameButton() { destroy(); }

    // Shows, moves, repaints or hides the button; true when its visibility
    // changed.
    bool update();
    bool visible() const;
    // The click checks, again on the main window's kMessageGameButton.
    bool accepts(WindowHandle window);
    // The UI scale changed: the next update shows the button at its new size.
    void rescale() { hide(); }
    void destroy();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool passes(HWND window);
    void paint();
    void hide();
    bool ensureWindow();

    HWND mainWindow_;
    GameButtonHost& host_;
    const ProgramValues& values_;
    CaptureExclusion& capture_;
    HWND window_ = nullptr;
    HWND target_ = nullptr;
    DWORD targetPid_ = 0;
    bool hover_ = false;
    bool tracking_ = false;
    HWND pressedTarget_ = nullptr;
    AppState pressState_ = AppState::Idle;
    bool leftSide_ = false;
    GameButtonShown shown_;
    ButtonCanvas canvas_;
};

}  // namespace zelk
