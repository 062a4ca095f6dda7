#pragma once

#include <cstdint>

#include "base/platform_types.h"

namespace zelk {

// The controller's state as the game button sees it.
enum class ButtonControllerState { Idle, Starting, Recording, Stopping };

// Whether a click on the button may act on window w (checked at the press,
// at the release and again by the controller on kMessageGameButton).
struct GameButtonCheck {
    bool isButtonTarget = false;  // w is the button's target
    bool foreground = false;      // w is the foreground window
    bool samePid = false;         // w still belongs to the target's process
    bool visibleNotMinimized = false;
    bool gameWait = false;
    bool exiting = false;
    bool modalOpen = false;
    bool keyCapture = false;
    bool mainWindowEnabled = true;
    int gameButtonMode = 1;  // 0 off, 1 games, 2 every window
    bool buttonVisible = false;
};
bool gameButtonTestPasses(const GameButtonCheck& check);

// Whether the button is shown at all this tick (before a target is looked for).
struct GameButtonShowCheck {
    ButtonControllerState state = ButtonControllerState::Idle;
    std::int64_t nowMs = 0;
    std::int64_t indicatorLingerUntil = 0;
    int gameButtonMode = 1;
    bool exiting = false;
    bool modalOpen = false;
    bool keyCapture = false;
    bool gameWait = false;
    bool mainWindowEnabled = true;
};
bool gameButtonMayShow(const GameButtonShowCheck& check);

// A release of the left button posts kMessageGameButton only when the press was on a
// window that still passes the test, the release lies on the button and the
// controller has not changed state since the press (Idle or Recording).
bool gameButtonReleaseClicks(bool pressedOnTarget, bool stillPasses, bool releaseInside,
                             ButtonControllerState atPress, ButtonControllerState now);

// What the button last showed, to repaint only on a change.
struct GameButtonShown {
    WindowHandle target = nullptr;
    bool visible = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    ButtonControllerState state = ButtonControllerState::Idle;
    std::int64_t second = 0;  // the elapsed second at the last paint
};

enum class GameButtonUpdate {
    Nothing,  // same target and place, nothing new to draw
    Repaint,  // same target and place, the state or the second changed
    Show,     // new target or place: reset hover and press, repaint, show there
};
GameButtonUpdate gameButtonUpdate(const GameButtonShown& shown, WindowHandle target, std::int32_t x,
                                  std::int32_t y, ButtonControllerState state, std::int64_t second);

}  // namespace zelk
