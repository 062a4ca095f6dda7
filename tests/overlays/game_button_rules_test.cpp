/*
 * Checks the decisions behind the in-game button as pure functions of plain values: whether it may
 * show, whether a press may act, whether a release is a click, and how much to redraw. Most tests
 * start from a case that is accepted and change one thing, so a refusal has a single cause.
 */
#include <gtest/gtest.h>

#include "overlays/game_button_rules.h"

namespace zelk {
namespace {

using State = ButtonControllerState;

// Sets just the fields whose defaults would not pass; the others rely on the defaults of
// GameButtonCheck.
GameButtonCheck passing() {
    GameButtonCheck check;
    check.isButtonTarget = true;
    check.foreground = true;
    check.samePid = true;
    check.visibleNotMinimized = true;
    check.buttonVisible = true;
    return check;
}

TEST(GameButtonTestTest, EveryConditionIsNeeded) {
    EXPECT_TRUE(gameButtonTestPasses(passing()));
    // Mode 2 passes as well as the default; among the breakers below, mode 0 is the one refused.
    EXPECT_TRUE(gameButtonTestPasses([] {
        GameButtonCheck c = passing();
        c.gameButtonMode = 2;
        return c;
    }()));
    using Breaker = void (*)(GameButtonCheck&);
    // Each entry spoils one condition. A condition added to GameButtonCheck needs its own entry
    // here, or nothing shows that it matters.
    const Breaker breakers[] = {
        [](GameButtonCheck& c) { c.isButtonTarget = false; },
        [](GameButtonCheck& c) { c.foreground = false; },  // alt-tabbed away before release
        [](GameButtonCheck& c) { c.samePid = false; },
        [](GameButtonCheck& c) { c.visibleNotMinimized = false; },
        [](GameButtonCheck& c) { c.gameWait = true; },
        [](GameButtonCheck& c) { c.exiting = true; },
        [](GameButtonCheck& c) { c.modalOpen = true; },
        [](GameButtonCheck& c) { c.keyCapture = true; },
        [](GameButtonCheck& c) { c.mainWindowEnabled = false; },
        [](GameButtonCheck& c) { c.gameButtonMode = 0; },
        [](GameButtonCheck& c) { c.buttonVisible = false; },
    };
    for (Breaker breakIt : breakers) {
        // A fresh copy each time, so that earlier breaks don't add up and hide a condition that is
        // ignored.
        GameButtonCheck check = passing();
        breakIt(check);
        EXPECT_FALSE(gameButtonTestPasses(check));
    }
}

TEST(GameButtonMayShowTest, OnlyWhileIdleAfterTheIndicatorsLinger) {
    GameButtonShowCheck check;
    check.nowMs = 5000;
    // The end of the linger is inclusive: at 5000 the button may show, with an end of 5001 it must
    // still wait.
    check.indicatorLingerUntil = 5000;
    EXPECT_TRUE(gameButtonMayShow(check));
    check.indicatorLingerUntil = 5001;
    EXPECT_FALSE(gameButtonMayShow(check));
    // With no linger left, the refusals below can come only from the state, the wait or the mode.
    check.indicatorLingerUntil = 0;
    for (State state : {State::Starting, State::Recording, State::Stopping}) {
        GameButtonShowCheck busy = check;
        busy.state = state;
        EXPECT_FALSE(gameButtonMayShow(busy));
    }
    GameButtonShowCheck waiting = check;
    waiting.gameWait = true;
    EXPECT_FALSE(gameButtonMayShow(waiting));
    GameButtonShowCheck off = check;
    off.gameButtonMode = 0;
    EXPECT_FALSE(gameButtonMayShow(off));
}

TEST(GameButtonReleaseTest, ClicksOnlyWhenNothingChangedSinceThePress) {
    EXPECT_TRUE(gameButtonReleaseClicks(true, true, true, State::Idle, State::Idle));
    EXPECT_TRUE(gameButtonReleaseClicks(true, true, true, State::Recording, State::Recording));
    EXPECT_FALSE(gameButtonReleaseClicks(false, true, true, State::Idle, State::Idle));
    EXPECT_FALSE(gameButtonReleaseClicks(true, false, true, State::Idle, State::Idle));
    EXPECT_FALSE(gameButtonReleaseClicks(true, true, false, State::Idle, State::Idle));
    // The state moved on between press and release, so the click would no longer mean what the
    // user saw.
    EXPECT_FALSE(gameButtonReleaseClicks(true, true, true, State::Idle, State::Starting));
    // An unchanged state is not enough: while stopping, a release does nothing.
    EXPECT_FALSE(gameButtonReleaseClicks(true, true, true, State::Stopping, State::Stopping));
}

TEST(GameButtonUpdateTest, RepaintsOnlyOnAChange) {
    // Only the addresses of these two matter; they stand for two different windows.
    int game = 0;
    int other = 0;
    const GameButtonShown shown{&game, true, 850, 216, State::Idle, 0};
    EXPECT_EQ(gameButtonUpdate(shown, &game, 850, 216, State::Idle, 0), GameButtonUpdate::Nothing);
    EXPECT_EQ(gameButtonUpdate(shown, &game, 850, 216, State::Idle, 1), GameButtonUpdate::Repaint);
    EXPECT_EQ(gameButtonUpdate(shown, &game, 850, 216, State::Recording, 0),
              GameButtonUpdate::Repaint);
    // Another window or another position needs a full Show, while a change of state or of the last
    // value needs just a Repaint.
    EXPECT_EQ(gameButtonUpdate(shown, &other, 850, 216, State::Idle, 0), GameButtonUpdate::Show);
    EXPECT_EQ(gameButtonUpdate(shown, &game, 116, 216, State::Idle, 0), GameButtonUpdate::Show);
    GameButtonShown hidden = shown;
    // A hidden button must be shown again even though everything else matches.
    hidden.visible = false;
    EXPECT_EQ(gameButtonUpdate(hidden, &game, 850, 216, State::Idle, 0), GameButtonUpdate::Show);
}

}  // namespace
}  // namespace zelk
