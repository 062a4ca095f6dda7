/*
 * Checks the controller's decisions as plain functions, with no window, keyboard or real clock.
 * Key presses go through decideKeyAction, which takes the inputs, the recording's start and the
 * time of the last toggle press, and updates that last time as it runs. The other tests cover the
 * plan made when a session ends, the state change on the first frame and the easing curve. Most
 * cases are table rows filled by position, so the order of the fields in the tested structs
 * matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/controller_rules.h"

namespace zelk {
namespace {

// Presses of the toggle key on a fake millisecond clock.
struct Press {
    std::uint32_t at;
    KeyDecision expected;
};

// Plays the presses in order against one recording. lastToggle is a local copy that
// decideKeyAction moves forward, so each press is judged against the one before it, even when that
// one was ignored.
void runPresses(std::uint32_t recordStart, std::uint32_t lastToggle,
                const std::vector<Press>& presses, int action = kActionStart,
                bool keysDiffer = false) {
    for (const Press& press : presses) {
        KeyActionInputs in;
        in.action = action;
        in.state = AppState::Recording;
        in.keysDiffer = keysDiffer;
        in.now = press.at;
        EXPECT_EQ(decideKeyAction(in, recordStart, lastToggle), press.expected)
            << "at " << press.at;
    }
}

// The last press shows that the pause limit is inclusive: 2500 is exactly 400 ms after 2100, and
// 1500 ms after the start.
TEST(ControllerKeys, ToggleStopsOnlyAfter700msAndA400msPause) {
    // Recording started at 1000 (lastToggle = start).
    runPresses(1000, 1000,
               {{1300, KeyDecision::Nothing},  // 300 ms after the start
                {1650, KeyDecision::Nothing},  // still < 700 ms
                {1750, KeyDecision::Nothing},  // ≥ 700 but only 100 ms after the previous press
                {2100, KeyDecision::Nothing},  // 350 ms after 1750: restarts the window
                {2500, KeyDecision::RequestStop}});
}

TEST(ControllerKeys, TicksThatWrapAroundStillCount) {
    // Unsigned subtraction carries over the wrap: 0x200 minus 0xFFFFFF00 is 0x300, or 768 ms,
    // which passes both limits. In the next line the difference is 0x110, or 272 ms, which is too
    // short. Comparing the raw values or using a wider type would break this.
    runPresses(0xFFFFFF00u, 0xFFFFFF00u, {{0x00000200u, KeyDecision::RequestStop}});
    runPresses(0xFFFFFF00u, 0xFFFFFF00u, {{0x00000010u, KeyDecision::Nothing}});
}

TEST(ControllerKeys, DifferentKeysKeepTheirRoles) {
    // At 5000 ms both time limits are long past, so only the key's role decides: with different
    // keys the start key no longer stops a recording, while the fallback key still does.
    runPresses(0, 0, {{5000, KeyDecision::Nothing}}, kActionStart, true);
    runPresses(0, 0, {{5000, KeyDecision::RequestStop}}, kActionFallback, true);
    std::uint32_t last = 0;
    KeyActionInputs stop{kActionStop, AppState::Recording};
    EXPECT_EQ(decideKeyAction(stop, 0, last), KeyDecision::RequestStop);
    KeyActionInputs idleStop{kActionStop, AppState::Idle};
    EXPECT_EQ(decideKeyAction(idleStop, 0, last), KeyDecision::RequestStop);  // a no-op there
}

TEST(ControllerKeys, ByStateAndGameWait) {
    // A pending game wait changes what a key means while Idle: start and fallback step the wait,
    // stop cancels it, and the quick panel key does nothing. Starting and Stopping ignore the
    // start key.
    const struct {
        int action;
        AppState state;
        bool gameWait;
        bool gameInFront;
        KeyDecision expected;
    } cases[] = {
        {0, AppState::Idle, false, false, KeyDecision::Nothing},
        {kActionStart, AppState::Idle, false, false, KeyDecision::StartRecording},
        {kActionFallback, AppState::Idle, false, true, KeyDecision::StartGameRecording},
        {kActionQuickPanel, AppState::Recording, false, false, KeyDecision::ToggleQuickPanel},
        {kActionStop, AppState::Idle, true, false, KeyDecision::CancelGameWait},
        {kActionStart, AppState::Idle, true, false, KeyDecision::StepGameWait},
        {kActionFallback, AppState::Idle, true, false, KeyDecision::StepGameWait},
        {kActionQuickPanel, AppState::Idle, true, false, KeyDecision::Nothing},
        {kActionStart, AppState::Starting, false, false, KeyDecision::Nothing},
        {kActionStart, AppState::Stopping, false, false, KeyDecision::Nothing},
    };
    for (const auto& c : cases) {
        // A fresh value for each row keeps one decision from affecting the next. The time of
        // 10'000 lies well past both limits.
        std::uint32_t last = 0;
        // Three bools stand side by side here, so swapping those fields in KeyActionInputs would
        // still compile but test something else.
        KeyActionInputs in{c.action, c.state, c.gameWait, false, c.gameInFront, 10'000};
        EXPECT_EQ(decideKeyAction(in, 0, last), c.expected) << c.action;
    }
}

TEST(ControllerSessionEnd, PlansEveryEnd) {
    struct Case {
        const char* name;
        SessionEndInputs in;
        SessionEndPlan plan;
    };
    // In these rows the last plan value equals the first input, and the fourth plan value is true
    // only where the third and fourth inputs both are.
    const Case cases[] = {
        {"saved, window shown",
         {false, false, true, false, false, false, false},
         {true, true, false, false, true, true, false}},
        {"saved to the tray",
         {false, false, true, true, false, false, true},
         {true, false, false, true, true, true, false}},
        {"saved while the game button shows",
         {false, false, true, false, true, true, false},
         {false, false, false, false, true, true, false}},
        {"failed in the tray",
         {false, true, false, true, false, false, true},
         {false, true, true, false, false, false, false}},
        {"stopped before anything was saved",
         {false, false, false, true, false, false, true},
         {false, false, false, false, false, false, false}},
        {"exit after a save",
         {true, false, true, true, false, false, true},
         {false, false, false, true, false, false, true}},
        {"exit after a failure",
         {true, true, false, false, false, false, true},
         {false, false, true, false, false, false, true}},
    };
    for (const Case& c : cases) {
        const SessionEndPlan plan = planSessionEnd(c.in);
        // Fields are compared one at a time so that a failure names the field and the case. A
        // field added to SessionEndPlan goes unchecked until it gets its own line.
        EXPECT_EQ(plan.lingerIndicator, c.plan.lingerIndicator) << c.name;
        EXPECT_EQ(plan.showWindow, c.plan.showWindow) << c.name;
        EXPECT_EQ(plan.showError, c.plan.showError) << c.name;
        EXPECT_EQ(plan.copyToClipboard, c.plan.copyToClipboard) << c.name;
        EXPECT_EQ(plan.playSaveCue, c.plan.playSaveCue) << c.name;
        EXPECT_EQ(plan.showNotice, c.plan.showNotice) << c.name;
        EXPECT_EQ(plan.destroyWindow, c.plan.destroyWindow) << c.name;
    }
}

TEST(ControllerStates, FirstFrameOnlyMovesStarting) {
    EXPECT_EQ(afterFirstFrame(AppState::Starting), AppState::Recording);
    // A first frame that arrives after a stop has begun must not put the state back to Recording.
    EXPECT_EQ(afterFirstFrame(AppState::Stopping), AppState::Stopping);
    EXPECT_EQ(afterFirstFrame(AppState::Idle), AppState::Idle);
}

TEST(ControllerAnimations, EasedProgress) {
    EXPECT_FLOAT_EQ(easedProgress(0, 190), 0.0f);
    // Halfway through, the value fits a cubic ease-out: 1 - (1 - 0.5)^3 = 0.875. Times past the
    // duration stay at 1.
    EXPECT_FLOAT_EQ(easedProgress(95, 190), 0.875f);
    EXPECT_FLOAT_EQ(easedProgress(190, 190), 1.0f);
    EXPECT_FLOAT_EQ(easedProgress(5000, 470), 1.0f);
}

}  // namespace
}  // namespace zelk
