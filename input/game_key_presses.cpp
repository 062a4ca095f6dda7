/*
 * Connects the in-game key rules with the press records shared by the key detectors. Arming sets
 * records and raw-input flags from the keys held at that moment; afterwards each event is reduced
 * to one action id, and the record of its key is fired. One path judges bits that were already
 * matched elsewhere, the other matches a raw keyboard event itself, and both fire into the same
 * records.
 */
#include "input/game_key_presses.h"

namespace zelk {

namespace {

// The unsigned difference survives a wrap of the millisecond counter: lastFire 0xFFFFFFF0 and now
// 0x10 give 32 ms, still too soon. Before the first firing lastFire means nothing, hence the test
// of fired.
bool mayFire(const KeyPressRecord& record, std::uint32_t now) {
    return !record.fired || now - record.lastFire >= kHotkeyRefractoryMs;
}

}  // namespace

WatchedKeys watchedKeysOf(const GameKeyBindings& keys) {
    WatchedKeys watched;
    watched.startKey = keys.start;
    watched.stopKey = keys.stop;
    watched.quickKey = keys.quickKey;
    watched.startRegistered = keys.startRegistered;
    watched.stopRegistered = keys.stopRegistered;
    watched.fallbackRegistered = keys.fallbackRegistered;
    return watched;
}

void armGameKeyPresses(KeyDetectionState& records, RawGameKeyFlags& flags,
                       const GameKeyBindings& keys, const std::array<std::uint32_t, 4>& watched,
                       const KeyboardState& keyboard) {
    resetKeyDetection(records, watchedKeysOf(keys), keyboard);
    // Only Start and Stop have raw-input flags. An unwatched key, code 0, starts as not down.
    for (int i : {kGameKeyStart, kGameKeyStop}) {
        flags.down[i] = watched[i] != 0 && keyboard.isHeld(virtualKeyOf(watched[i]));
    }
}

int gameKeyEventsAction(KeyDetectionState& records, const GameKeyBindings& keys,
                        const std::array<std::uint32_t, 4>& watched, std::uint32_t bits,
                        bool doubleWheel, std::uint32_t now) {
    GameKeyActionInputs in;
    in.doubleWheel = doubleWheel;
    in.startMayFire = watched[kGameKeyStart] != 0 && watched[kGameKeyStart] == keys.start &&
                      mayFire(records.start, now);
    in.stopMayFire = watched[kGameKeyStop] != 0 && watched[kGameKeyStop] == keys.stop &&
                     mayFire(records.stop, now);
    // The fallback key has a fixed code, so there is no binding to compare; its registration is
    // checked instead.
    in.fallbackMayFire =
        watched[kGameKeyFallback] != 0 && keys.fallbackRegistered && mayFire(records.fallback, now);
    in.quickMayFire = watched[kGameKeyQuick] != 0 && watched[kGameKeyQuick] == keys.quickKey &&
                      !(records.quick.down && records.quick.blocked) && mayFire(records.quick, now);
    const int action = gameKeyAction(bits, in);
    // The double wheel is no key press: it fires no record.
    const bool wheel = action == kHotkeyIdFallback && (bits & kDoubleWheelBit) != 0 && doubleWheel;
    // The last branch is the fallback key itself. If its bit and the double wheel arrive together,
    // the wheel wins in gameKeyAction and the record stays unfired.
    KeyPressRecord* fired = action == kHotkeyIdStart   ? &records.start
                            : action == kHotkeyIdStop  ? &records.stop
                            : action == kHotkeyIdQuick ? &records.quick
                            : wheel || action == 0     ? nullptr
                                                       : &records.fallback;
    if (fired) {
        pressFromHotkeyMessage(*fired, now);
    }
    return action;
}

int inGameRawKeyAction(KeyDetectionState& records, RawGameKeyFlags& flags,
                       const std::array<std::uint32_t, 4>& watched, const RawKeyEvent& event,
                       std::uint32_t modifiers, std::uint32_t now) {
    HookKeyEvent key;
    key.vk = event.virtualKey;
    key.scan = event.scanCode;
    key.extended = event.prefixed;
    key.down = !event.keyUp;
    const int entry =
        rawGameKeyEvent(flags, watched[kGameKeyStart], watched[kGameKeyStop], key, modifiers);
    if (entry < 0) {
        return 0;
    }
    KeyPressRecord& record = entry == kGameKeyStart ? records.start : records.stop;
    // rawGameKeyEvent has already marked the key as down, so a press refused here is not tried
    // again by auto-repeat; the key must be released first.
    if (!pressFromHotkeyMessage(record, now)) {
        return 0;
    }
    return entry == kGameKeyStart ? kHotkeyIdStart : kHotkeyIdStop;
}

}  // namespace zelk
