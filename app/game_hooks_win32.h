#pragma once

#include "engine/platform_types.h"
#include "input/game_window_rules.h"

namespace zelk::hooks {

// The one recogniser of the UI thread, so that the in-game keys, the game
// button and the controller share its verdict cache and the menu's game.
GameRecognizer& gameRecognizer();

// findGameWindow with the any-window flag of the game button.
WindowHandle findGameWindowWith(bool anyWindow, bool allowFullScreenTest);

}  // namespace zelk::hooks
