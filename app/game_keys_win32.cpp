/*
 * Runs a keyboard-hook thread for the game in front and turns its reports, and raw key events,
 * into key actions. update() works out the plan wanted now and replaces the running thread when
 * that plan calls for it. Both input paths test the foreground again before they fire, and both
 * work on the same press records.
 */
#include "app/game_keys_win32.h"

#include "input/game_key_presses.h"
#include "input/keyboard_state_win32.h"

namespace zelk {

GameKeysPlan GameKeys::wantedPlan() {
    const ControllerFlags flags = host_.flags();
    const AppSettings& settings = host_.appSettings();
    GameKeysPlan plan;
    if (!settings.gameShortcuts || flags.exiting || flags.keyCapture || flags.modalOpen ||
        !flags.mainWindowEnabled) {
        return plan;
    }
    plan.target = host_.findGameWindow(true);
    if (!plan.target) {
        return plan;
    }
    // The wheel needs the window to be found without the full-screen test as well: a window that
    // counts just because it fills the screen gets the keys but no double wheel.
    plan.doubleWheel = settings.doubleWheel && host_.findGameWindow(false) == plan.target;
    GameKeyBindings bindings = host_.keyBindings();
    bindings.exclusive = settings.exclusiveGameKey;
    plan.codes = watchedGameKeys(bindings);
    return plan;
}

void GameKeys::update() {
    const GameKeysPlan wanted = wantedPlan();
    if (!gameKeysNeedRestart(runningPlan_, wanted)) {
        return;
    }
    stop();
    if (!wanted.target) {
        return;
    }
    GameKeysConfig config;
    config.codes = wanted.codes;
    config.target = static_cast<HWND>(wanted.target);
    config.notify = window_;
    config.exclusive = host_.appSettings().exclusiveGameKey;
    config.doubleWheel = wanted.doubleWheel;
    armGameKeyPresses(records_, rawFlags_, host_.keyBindings(), wanted.codes, KeyboardStateWin32());
    if (thread_.start(config)) {
        // After a failed start the plan stays empty, as stop() left it, so gameInFront() answers
        // false.
        runningPlan_ = wanted;
    }
}

void GameKeys::stop() {
    thread_.stop();
    runningPlan_ = GameKeysPlan{};
    rawFlags_ = RawGameKeyFlags{};
}

bool GameKeys::gameInFront() {
    const ControllerFlags flags = host_.flags();
    const HWND target = static_cast<HWND>(runningPlan_.target);
    return thread_.running() && target && GetForegroundWindow() == target && !flags.exiting &&
           !flags.keyCapture && !flags.modalOpen && flags.mainWindowEnabled;
}

int GameKeys::rawKeyAction(const RawKeyEvent& event, std::uint32_t modifiers) {
    if (!gameInFront()) {
        return 0;
    }
    return inGameRawKeyAction(records_, rawFlags_, runningPlan_.codes, event, modifiers,
                              GetTickCount());
}

void GameKeys::onEvents() {
    // The hook's own event list is not needed here: the bits say it all.
    thread_.drainKeyEvents();
    // The bits are taken before the foreground test, so reports that arrive after a switch to
    // another window are dropped.
    const std::uint32_t bits = thread_.takeEvents();
    if (bits == 0 || !gameInFront()) {
        return;
    }
    // The plan dates from the thread's start; the setting is read again because it may have been
    // switched off since.
    const bool doubleWheel = runningPlan_.doubleWheel && host_.appSettings().doubleWheel;
    const int action = gameKeyEventsAction(records_, host_.keyBindings(), runningPlan_.codes, bits,
                                           doubleWheel, GetTickCount());
    if (action != 0) {
        host_.keyAction(action);
    }
}

}  // namespace zelk
