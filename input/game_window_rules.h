#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/platform_types.h"

namespace zelk {

// What game recognition asks the window system about a window. Every answer
// for a window that is gone is the empty one (0, false, empty string).
class GameWindowFacts {
public:
    virtual ~GameWindowFacts() = default;
    virtual WindowHandle foregroundWindow() = 0;
    // The desktop window or the shell's window (the one that owns the desktop).
    virtual bool isDesktopOrShell(WindowHandle window) = 0;
    virtual bool visible(WindowHandle window) = 0;
    virtual bool minimized(WindowHandle window) = 0;
    virtual std::uint32_t processId(WindowHandle window) = 0;
    // Up to 63 characters.
    virtual std::wstring className(WindowHandle window) = 0;
    // Up to 255 characters.
    virtual std::wstring title(WindowHandle window) = 0;
    // The window's rectangle in virtual-screen coordinates.
    virtual Rect windowRect(WindowHandle window) = 0;
    // The rectangle of the monitor the window lies on; false when it lies on none.
    virtual bool monitorRect(WindowHandle window, Rect& monitor) = 0;
};

// "Progman", "WorkerW", "Shell_TrayWnd" and "Windows.UI.Core.CoreWindow", ignoring case:
// parts of the desktop, never applications.
bool isShellClass(std::wstring_view className);
// Browsers show every site's title, so a title never makes one of them a game.
bool isBrowserClass(std::wstring_view className);
// Engines whose windows are games whatever their title says.
bool isGameEngineClass(std::wstring_view className);
// The title names a game we know ("Silver Palace" and its spellings), ignoring case.
bool titleNamesGame(std::wstring_view title);
// The window covers its monitor within 2 pixels on every side.
bool coversMonitor(const Rect& window, const Rect& monitor);

struct FindGameOptions {
    bool anyWindow = false;        // every window of another program counts
    bool allowFullScreen = false;  // a window covering its monitor counts
};

// Decides which foreground window is a game. The verdict on a window is kept
// for 1200 ms, so a call every 100 ms reads the class and title about once a second.
class GameRecognizer {
public:
    static constexpr std::int64_t kVerdictMs = 1200;

    explicit GameRecognizer(std::uint32_t ownPid) : ownPid_(ownPid) {}

    // The window the user picked in the game menu counts as a game while it
    // belongs to the same process.
    void setMenuGame(WindowHandle window, std::uint32_t pid) {
        menuWindow_ = window;
        menuPid_ = pid;
    }

    // The foreground window when it qualifies, else null. nowMs is a
    // millisecond tick.
    WindowHandle findGameWindow(GameWindowFacts& facts, std::int64_t nowMs,
                                FindGameOptions options);

private:
    std::uint32_t ownPid_;
    WindowHandle menuWindow_ = nullptr;
    std::uint32_t menuPid_ = 0;
    WindowHandle lastCheckedWindow_ = nullptr;
    std::uint32_t lastCheckedPid_ = 0;
    bool lastCheckedIsGame_ = false;
    std::int64_t lastCheckedUntil_ = 0;
};

}  // namespace zelk
