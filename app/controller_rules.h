#pragma once

#include <cstdint>

#include "base/app_messages.h"
#include "ui/app_state.h"

namespace zelk {

// Key actions: the Start key, the Stop key, the quick-panel key and
// Ctrl + Shift + F9, named by their hotkey ids.
constexpr int kActionStart = kHotkeyIdStart;
constexpr int kActionStop = kHotkeyIdStop;
constexpr int kActionQuickPanel = kHotkeyIdQuick;
constexpr int kActionFallback = kHotkeyIdFallback;

enum class KeyDecision {
    Nothing,
    CancelGameWait,
    StepGameWait,
    ToggleQuickPanel,
    StartRecording,
    StartGameRecording,  // a recognised game is in front
    RequestStop,
};

struct KeyActionInputs {
    int action = 0;
    AppState state = AppState::Idle;
    bool gameWait = false;
    bool keysDiffer = false;        // the Start and Stop keys are different keys
    bool gameInForeground = false;  // findGameWindow without the full-screen test
    std::uint32_t now = 0;          // millisecond tick
};

// The toggle rule: a stop by the toggle key is ignored within 700 ms of the
// recording start and within 400 ms of the previous toggle press; each press
// while recording moves lastToggleTick. The ticks wrap like GetTickCount.
KeyDecision decideKeyAction(const KeyActionInputs& inputs, std::uint32_t recordStartTick,
                            std::uint32_t& lastToggleTick);

// What the controller does when the session thread has ended.
struct SessionEndInputs {
    bool exiting = false;
    bool failed = false;  // the session left a message
    bool saved = false;   // it left a path
    bool hiddenToTray = false;
    bool gameButtonVisible = false;
    bool quiet = false;
    bool autoCopy = false;
};

struct SessionEndPlan {
    bool lingerIndicator = false;  // keep the indicator 1900 ms
    bool showWindow = false;
    bool showError = false;
    bool copyToClipboard = false;
    bool playSaveCue = false;
    bool showNotice = false;
    bool destroyWindow = false;  // the exit that waited for the save
};

SessionEndPlan planSessionEnd(const SessionEndInputs& inputs);

// The session reported its first frame.
AppState afterFirstFrame(AppState state);

// The switch and state animations: eased progress 1 − (1 − t)³ of an
// animation that started `elapsed` ms ago and lasts `length` ms.
float easedProgress(std::uint32_t elapsed, std::uint32_t length);
constexpr std::uint32_t kToggleAnimationMs = 190;
constexpr std::uint32_t kStateAnimationMs = 470;

}  // namespace zelk
