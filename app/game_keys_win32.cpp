#include <windows.h>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/game_hooks_win32.h"
#include "app/later_hooks.h"
#include "input/game_keys_rules.h"
#include "input/game_keys_thread_win32.h"
#include "input/key_press_record.h"

// The in-game keys: the thread with the low-level hook while a game is in
// front, configured from the controller's tick, and its reports on
// kMessageGameKeys.
namespace zelk::hooks {

namespace {

GameKeysThread& gameKeys() {
    static GameKeysThread thread;
    return thread;
}

// What the running thread was started with (target null = none).
GameKeysPlan runningPlan;

// The last time each in-game key fired (Start, Stop, quick, fallback), so
// that one press reported by the hook and by polling acts once.
std::uint32_t lastFire[4] = {0, 0, 0, 0};
bool fired[4] = {false, false, false, false};
// Raw input's "down" flags of Start and Stop while the thread runs.
RawGameKeyFlags rawFlags;

bool mayFire(int index, std::uint32_t now) {
    return !fired[index] || now - lastFire[index] >= kHotkeyRefractoryMs;
}

void fire(int index, std::uint32_t now) {
    fired[index] = true;
    lastFire[index] = now;
}

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

GameKeysPlan wantedPlan() {
    const AppContext& ctx = app();
    GameKeysPlan plan;
    if (!ctx.settings.gameShortcuts || ctx.exiting || ctx.keyCapture != PanelButton::None ||
        ctx.modalOpen || !IsWindowEnabled(mainWindow())) {
        return plan;
    }
    plan.target = findGameWindow(true);
    if (!plan.target) {
        return plan;
    }
    plan.doubleWheel = ctx.settings.doubleWheel && findGameWindow(false) == plan.target;
    GameKeyBindings bindings;
    bindings.start = ctx.startKey;
    bindings.stop = ctx.stopKey;
    bindings.startRegistered = ctx.startRegistered;
    bindings.stopRegistered = ctx.stopRegistered;
    bindings.exclusive = ctx.settings.exclusiveGameKey;
    bindings.fallbackRegistered = ctx.fallbackRegistered;
    plan.codes = watchedGameKeys(bindings);
    return plan;
}

}  // namespace

void updateGameKeyThread() {
    const GameKeysPlan wanted = wantedPlan();
    if (!gameKeysNeedRestart(runningPlan, wanted)) {
        return;
    }
    stopGameKeyThread();
    if (!wanted.target) {
        return;
    }
    GameKeysConfig config;
    config.codes = wanted.codes;
    config.target = static_cast<HWND>(wanted.target);
    config.notify = mainWindow();
    config.exclusive = app().settings.exclusiveGameKey;
    config.doubleWheel = wanted.doubleWheel;
    for (bool& f : fired) {
        f = false;
    }
    if (gameKeys().start(config)) {
        runningPlan = wanted;
    }
}

void stopGameKeyThread() {
    gameKeys().stop();
    runningPlan = GameKeysPlan{};
    rawFlags = RawGameKeyFlags{};
}

int rawGameKeyAction(std::uint32_t virtualKey, std::uint32_t scanCode, bool extended, bool down,
                     std::uint32_t modifiers) {
    const AppContext& ctx = app();
    const HWND target = static_cast<HWND>(runningPlan.target);
    if (!target || GetForegroundWindow() != target || ctx.modalOpen ||
        ctx.keyCapture != PanelButton::None || ctx.exiting || virtualKey == 0 ||
        virtualKey >= 0xFF) {
        return 0;
    }
    HookKeyEvent event;
    event.vk = virtualKey;
    event.scan = scanCode;
    event.extended = extended;
    event.down = down;
    const int entry = rawGameKeyEvent(rawFlags, runningPlan.codes[kGameKeyStart],
                                      runningPlan.codes[kGameKeyStop], event, modifiers);
    const std::uint32_t now = GetTickCount();
    if (entry < 0 || !mayFire(entry, now)) {
        return 0;
    }
    fire(entry, now);
    return entry == kGameKeyStart ? kHotkeyIdStart : kHotkeyIdStop;
}

void onGameKeyEvents() {
    AppContext& ctx = app();
    GameKeysThread& keys = gameKeys();
    // The hook's own event list is not needed here: the bits say it all.
    keys.drainKeyEvents();
    const std::uint32_t bits = keys.takeEvents();
    const HWND target = static_cast<HWND>(runningPlan.target);
    if (bits == 0 || !keys.running() || !target || GetForegroundWindow() != target ||
        ctx.modalOpen || ctx.keyCapture != PanelButton::None || ctx.exiting) {
        return;
    }
    const std::uint32_t now = GetTickCount();
    const auto& codes = runningPlan.codes;
    GameKeyActionInputs in;
    in.doubleWheel = runningPlan.doubleWheel && ctx.settings.doubleWheel;
    in.startMayFire = codes[kGameKeyStart] != 0 && codes[kGameKeyStart] == ctx.startKey &&
                      mayFire(kGameKeyStart, now);
    in.stopMayFire = codes[kGameKeyStop] != 0 && codes[kGameKeyStop] == ctx.stopKey &&
                     mayFire(kGameKeyStop, now);
    in.fallbackMayFire =
        codes[kGameKeyFallback] != 0 && ctx.fallbackRegistered && mayFire(kGameKeyFallback, now);
    in.quickMayFire = codes[kGameKeyQuick] != 0 && mayFire(kGameKeyQuick, now);
    const int action = gameKeyAction(bits, in);
    if (action == 0) {
        return;
    }
    if (action >= kHotkeyIdStart && action <= kHotkeyIdFallback &&
        !(action == kHotkeyIdFallback && (bits & kDoubleWheelBit) != 0)) {
        const int index = action == kHotkeyIdStart   ? kGameKeyStart
                          : action == kHotkeyIdStop  ? kGameKeyStop
                          : action == kHotkeyIdQuick ? kGameKeyQuick
                                                     : kGameKeyFallback;
        fire(index, now);
    }
    dispatchKeyAction(action);
}

}  // namespace zelk::hooks
