#pragma once

#include <cstdint>

#include "base/platform_types.h"
#include "input/game_window_rules.h"

namespace zelk::hooks {

// The one recogniser of the UI thread, so that the in-game keys, the game
// button and the controller share its verdict cache and the menu's game.
GameRecognizer& gameRecognizer();

// The window's process id, 0 when the window is gone (sends no message, so a
// hung window never blocks).
std::uint32_t windowProcessId(WindowHandle window);

// findGameWindow with the any-window flag of the game button.
WindowHandle findGameWindowWith(bool anyWindow, bool allowFullScreenTest);

// The in-game path of raw keyboard input, run first on WM_INPUT: the key
// action (101 Start, 102 Stop) that a raw key event starts while the watched
// game is in front and keys are accepted, else 0. The caller dispatches it
// ahead of its other detectors.
int rawGameKeyAction(std::uint32_t virtualKey, std::uint32_t scanCode, bool extended, bool down,
                     std::uint32_t modifiers);

}  // namespace zelk::hooks
