#include "app/game_keys_win32.h"

#include "input/key_press_record.h"

namespace zelk {

bool GameKeys::mayFire(int index, std::uint32_t now) const {
    return !fired_[index] || now - lastFire_[index] >= kHotkeyRefractoryMs;
}

void GameKeys::fire(int index, std::uint32_t now) {
    fired_[index] = true;
    lastFire_[index] = now;
}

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
    for (bool& f : fired_) {
        f = false;
    }
    if (thread_.start(config)) {
        runningPlan_ = wanted;
    }
}

void GameKeys::stop() {
    thread_.stop();
    runningPlan_ = GameKeysPlan{};
    rawFlags_ = RawGameKeyFlags{};
}

int GameKeys::rawKeyAction(std::uint32_t virtualKey, std::uint32_t scanCode, bool extended,
                           bool down, std::uint32_t modifiers) {
    const ControllerFlags flags = host_.flags();
    const HWND target = static_cast<HWND>(runningPlan_.target);
    if (!target || GetForegroundWindow() != target || flags.modalOpen || flags.keyCapture ||
        flags.exiting || virtualKey == 0 || virtualKey >= 0xFF) {
        return 0;
    }
    HookKeyEvent event;
    event.vk = virtualKey;
    event.scan = scanCode;
    event.extended = extended;
    event.down = down;
    const int entry = rawGameKeyEvent(rawFlags_, runningPlan_.codes[kGameKeyStart],
                                      runningPlan_.codes[kGameKeyStop], event, modifiers);
    const std::uint32_t now = GetTickCount();
    if (entry < 0 || !mayFire(entry, now)) {
        return 0;
    }
    fire(entry, now);
    return entry == kGameKeyStart ? kHotkeyIdStart : kHotkeyIdStop;
}

void GameKeys::onEvents() {
    // The hook's own event list is not needed here: the bits say it all.
    thread_.drainKeyEvents();
    const std::uint32_t bits = thread_.takeEvents();
    const HWND target = static_cast<HWND>(runningPlan_.target);
    const ControllerFlags flags = host_.flags();
    if (bits == 0 || !thread_.running() || !target || GetForegroundWindow() != target ||
        flags.modalOpen || flags.keyCapture || flags.exiting) {
        return;
    }
    const std::uint32_t now = GetTickCount();
    const auto& codes = runningPlan_.codes;
    const GameKeyBindings keys = host_.keyBindings();
    GameKeyActionInputs in;
    in.doubleWheel = runningPlan_.doubleWheel && host_.appSettings().doubleWheel;
    in.startMayFire = codes[kGameKeyStart] != 0 && codes[kGameKeyStart] == keys.start &&
                      mayFire(kGameKeyStart, now);
    in.stopMayFire =
        codes[kGameKeyStop] != 0 && codes[kGameKeyStop] == keys.stop && mayFire(kGameKeyStop, now);
    in.fallbackMayFire =
        codes[kGameKeyFallback] != 0 && keys.fallbackRegistered && mayFire(kGameKeyFallback, now);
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
    host_.keyAction(action);
}

}  // namespace zelk
