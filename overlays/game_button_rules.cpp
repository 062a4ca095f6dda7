/*
 * Decides when the game button may appear, when a click on it counts and how much must be redrawn.
 * The functions keep no state: each answer follows from the snapshot passed in, so the caller has
 * to gather fresh values for every check.
 */
#include "overlays/game_button_rules.h"

namespace zelk {

bool gameButtonTestPasses(const GameButtonCheck& c) {
    return c.isButtonTarget && c.foreground && c.samePid && c.visibleNotMinimized && !c.gameWait &&
           !c.exiting && !c.modalOpen && !c.keyCapture && c.mainWindowEnabled &&
           c.gameButtonMode != 0 && c.buttonVisible;
}

bool gameButtonMayShow(const GameButtonShowCheck& c) {
    // The linger end is inclusive: at nowMs equal to indicatorLingerUntil the button may show.
    return c.state == ButtonControllerState::Idle && c.nowMs >= c.indicatorLingerUntil &&
           c.gameButtonMode != 0 && !c.exiting && !c.modalOpen && !c.keyCapture && !c.gameWait &&
           c.mainWindowEnabled;
}

bool gameButtonReleaseClicks(bool pressedOnTarget, bool stillPasses, bool releaseInside,
                             ButtonControllerState atPress, ButtonControllerState now) {
    return pressedOnTarget && stillPasses && releaseInside && atPress == now &&
           (now == ButtonControllerState::Idle || now == ButtonControllerState::Recording);
}

GameButtonUpdate gameButtonUpdate(const GameButtonShown& shown, WindowHandle target, std::int32_t x,
                                  std::int32_t y, ButtonControllerState state,
                                  std::int64_t second) {
    // A default GameButtonShown is not visible, so the first update yields Show. This test
    // precedes the repaint test because a move outranks a change of state or second.
    if (shown.target != target || !shown.visible || shown.x != x || shown.y != y) {
        return GameButtonUpdate::Show;
    }
    if (shown.state != state || shown.second != second) {
        return GameButtonUpdate::Repaint;
    }
    return GameButtonUpdate::Nothing;
}

}  // namespace zelk
