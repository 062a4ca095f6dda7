#pragma once

#include <cstdint>
#include <string>

#include "base/platform_types.h"

namespace zelk {

// The wait for a chosen game window and the game of the running recording.
struct GameWaitState {
    WindowHandle waitWindow = nullptr;
    std::uint32_t waitPid = 0;
    std::int64_t waitDeadline = 0;  // millisecond tick, 0 = no deadline
    bool autoRecord = false;        // record again at every return to the game
    WindowHandle recordGameWindow = nullptr;
    std::uint32_t recordGamePid = 0;
    std::wstring savedMonitorName;  // the monitor selected before the game's one

    bool waiting() const { return waitWindow != nullptr; }
};

constexpr std::int64_t kOneShotWaitMs = 30'000;

inline constexpr wchar_t kWaitTimedOutMessage[] =
    L"Запись не началась. Окно игры не стало активным за 30 секунд. Выберите его ещё раз и "
    L"перейдите в него через Alt + Tab.";
inline constexpr wchar_t kGameMonitorMissingMessage[] =
    L"Не удалось определить экран игры. Проверьте подключение монитора.";
inline constexpr wchar_t kGameWindowClosedMessage[] =
    L"Окно игры уже закрылось. Выберите его заново.";

// What the wait needs from the controller and the window system.
class GameWaitHost {
public:
    virtual ~GameWaitHost() = default;
    // 0 when the window is gone (never blocks on a hung window).
    virtual std::uint32_t processIdOf(WindowHandle window) = 0;
    // The window, or a window it owns on the same monitor, is the active one
    // and both belong to pid.
    virtual bool gameActive(WindowHandle window, std::uint32_t pid) = 0;
    virtual bool isForeground(WindowHandle window) = 0;
    virtual bool idle() = 0;
    virtual bool monitorListEmpty() = 0;
    // Index in the monitor list of the first entry on the window's monitor, -1 if none.
    virtual int monitorIndexOf(WindowHandle window) = 0;
    virtual int selectedMonitor() = 0;
    virtual void selectMonitor(int index) = 0;
    virtual std::wstring monitorDeviceName(int index) = 0;
    // Index of the entry with exactly this device name, -1 if none.
    virtual int monitorNamed(const std::wstring& deviceName) = 0;
    virtual void startRecording() = 0;
    virtual void refresh() = 0;
    virtual void showInformation(const std::wstring& text) = 0;
    virtual void showWarning(const std::wstring& text) = 0;
};

// The menu's question answered: Yes waits without a deadline and records at
// every return, No waits 30 s for one recording.
void armGameWait(GameWaitState& state, WindowHandle window, std::uint32_t pid, bool automatic,
                 std::int64_t nowMs);
// Ends the wait and the automatic mode.
void cancelGameWait(GameWaitState& state);

enum class GameWaitStep {
    None,             // no wait, or it cannot run now
    Waiting,          // the game is not in front yet
    TimedOut,         // 30 s passed (the message was shown if the window still exists)
    WindowGone,       // the window closed or its handle went to another process
    Started,          // a recording start was attempted
    MonitorNotFound,  // the game is in front on a monitor that is not in the list
};

// One step of the wait: every 100 ms, after key polling and on the start keys.
GameWaitStep pollGameWait(GameWaitState& state, GameWaitHost& host, std::int64_t nowMs,
                          bool exiting, bool modalOpen);

// Starts a recording of the monitor the window lies on. False when it cannot
// start (not idle, no monitors, the game not in front, its monitor not in the
// list); true once a start was attempted.
bool startGameRecording(GameWaitState& state, GameWaitHost& host, WindowHandle window,
                        bool fromWait);

// Puts back the monitor the user had selected before a game's recording.
void restoreMonitorSelection(GameWaitState& state, GameWaitHost& host);

// A recording ended. With the automatic mode on, a saved file and the game
// still there, the wait is armed again without a deadline.
void gameRecordingEnded(GameWaitState& state, GameWaitHost& host, bool exiting, bool failed,
                        bool saved);

}  // namespace zelk
