#pragma once

#include <cstdint>

// The numbers the program's windows and threads talk with: the main window's
// application messages, the timers of each window and the hotkey ids. Every
// file that posts, handles, sets or registers one of them (the tests and
// their driver too) names it from here.
namespace zelk {

// WM_APP of the Windows headers: the application's own messages start there.
inline constexpr unsigned kAppMessageBase = 0x8000;

// The messages to the main window: who posts each, and what it carries.
enum AppMessage : unsigned {
    // The session thread: the first frame is captured.
    kMessageRecordingStarted = kAppMessageBase + 1,
    // The session thread: it has ended and waits to be joined.
    kMessageSessionEnded = kAppMessageBase + 2,
    // The recording indicator: a click (or its closing) asks for the stop.
    kMessageIndicatorStop = kAppMessageBase + 3,
    // The tray icon's callback: lParam holds the mouse message.
    kMessageTrayCallback = kAppMessageBase + 4,
    // A second start of the program asks the running one to show itself.
    kMessageShowWindow = kAppMessageBase + 5,
    // The in-game key thread: key events are pending.
    kMessageGameKeys = kAppMessageBase + 21,
    // The game button was clicked: wParam the game window, lParam the
    // controller's state at the release.
    kMessageGameButton = kAppMessageBase + 28,
    // The replay thread: a replay was saved, a save failed or it ended.
    kMessageReplayResult = kAppMessageBase + 47,
    // The export thread ended: wParam 1 for the clipboard, lParam 1 when
    // NVENC made the copy.
    kMessageExportFinished = kAppMessageBase + 48,
    // The replay bar was switched off (right click) or closed.
    kMessageReplayBarClosed = kAppMessageBase + 49,
};

// The main window's timers.
enum MainWindowTimerId : std::uintptr_t {
    kTimerTick = 1,        // every 100 ms: the controller's tick
    kTimerKeyPoll = 17,    // every 50 ms (16 ms without raw input): key polling
    kTimerAnimation = 43,  // every 16 ms while a switch or state animation runs
};

// The notice window's timers.
enum NoticeTimerId : std::uintptr_t {
    kTimerNoticeHide = 1,
    kTimerNoticeSlide = 2,
};

// The quick panel's timer: it hides a moment after losing the foreground.
enum QuickPanelTimerId : std::uintptr_t {
    kTimerQuickPanelHide = 1,
};

// The hotkey ids registered on the main window; ids 101 to 104 also name the
// key actions that the key detectors hand to the controller.
enum HotkeyId : int {
    kHotkeyIdStart = 101,
    kHotkeyIdStop = 102,
    kHotkeyIdQuick = 103,
    kHotkeyIdFallback = 104,    // Ctrl + Shift + F9
    kHotkeyIdReplaySave = 105,  // Ctrl + Shift + F8, only while the replay buffer runs
};

}  // namespace zelk
