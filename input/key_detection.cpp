/*
 * Turns hotkey messages, raw input and polling into one key action, or 0. The three detectors
 * build the same slot table from WatchedKeys and hand a matching press to that key's record in
 * KeyDetectionState. The record decides whether it fires, which keeps a press seen by several
 * detectors from being reported by each. The fallback key and replay save are answered only from
 * hotkey messages. resetKeyDetection has to run after registration so that the records start from
 * the real key state.
 */
#include "input/key_detection.h"

namespace zelk {

namespace {

constexpr std::uint32_t kScanBackslash = 0x2B;
constexpr std::uint32_t kScanIso102 = 0x56;
constexpr std::uint32_t kScanZ = 0x2C;

// One watched key with its record, in the order the detectors try them.
struct WatchedSlot {
    KeyCode key;
    KeyPressRecord* record;
    int action;
    bool active;
};

// The slots point into the caller's KeyDetectionState, so a table must not outlive it.
struct WatchedSlots {
    WatchedSlot slots[3];
};

// Stop counts only when it differs from Start (one key then toggles); the
// quick key only when one was registered.
WatchedSlots watchedSlots(KeyDetectionState& state, const WatchedKeys& keys) {
    return {{
        {keys.startKey, &state.start, kHotkeyIdStart, keys.startRegistered},
        {keys.stopKey, &state.stop, kHotkeyIdStop,
         keys.stopRegistered && keys.stopKey != keys.startKey},
        {keys.quickKey, &state.quick, kHotkeyIdQuick, keys.quickKey != 0},
    }};
}

}  // namespace

std::optional<RawKeyEvent> rawKeyEventOf(std::uint32_t virtualKey, std::uint32_t makeCode,
                                         std::uint32_t flags) {
    constexpr std::uint32_t kKeyBreak = 1;
    constexpr std::uint32_t kKeyE0 = 2;
    constexpr std::uint32_t kKeyE1 = 4;
    // Checked before anything else, so a fake key reaches neither the tracked modifiers nor a
    // press record.
    if (virtualKey == 255 || makeCode == 255) {
        return std::nullopt;
    }
    return RawKeyEvent{virtualKey, makeCode, (flags & (kKeyE0 | kKeyE1)) != 0,
                       (flags & kKeyBreak) != 0};
}

// For kFallbackKey, Ctrl + Shift + F9, the modifiers are 6 and the key 0x78, so an lParam of
// 0x00780006 matches.
bool hotkeyMessageMatches(KeyCode key, std::uint32_t lParam) {
    return ((lParam >> 16) & 0xFFFF) == virtualKeyOf(key) && (lParam & 0xF) == modifiersOf(key);
}

bool rawKeyMatches(KeyCode key, const RawKeyEvent& event) {
    const std::uint32_t vk = virtualKeyOf(key);
    if (event.virtualKey == vk) {
        return true;
    }
    // A prefixed key can share its scan code with an unprefixed one, so the scan-code comparison
    // below is limited to unprefixed events.
    if (event.prefixed) {
        return false;
    }
    return (vk == kVkBackslash && event.scanCode == kScanBackslash) ||
           (vk == kVkIso102 && event.scanCode == kScanIso102) ||
           (vk == kVkZ && event.scanCode == kScanZ);
}

// Without raw input, polling has to catch short taps itself: a 30 ms tap can fall between two
// looks 50 ms apart, but not 16 ms apart.
std::uint32_t keyPollPeriodMs(bool rawInputRegistered) {
    return rawInputRegistered ? 50 : 16;
}

void resetKeyDetection(KeyDetectionState& state, const WatchedKeys& keys,
                       const KeyboardState& keyboard) {
    // A modifier still held now is not lost, because detectFromRawInput also merges in the current
    // modifiers its caller passes.
    state.rawModifiers = 0;
    resetPressRecord(state.start, keyboard.isHeld(virtualKeyOf(keys.startKey)));
    resetPressRecord(state.stop, keyboard.isHeld(virtualKeyOf(keys.stopKey)));
    resetPressRecord(state.quick,
                     keys.quickKey != 0 && keyboard.isHeld(virtualKeyOf(keys.quickKey)));
    resetPressRecord(state.fallback, keyboard.isHeld(virtualKeyOf(kFallbackKey)));
}

int detectFromHotkeyMessage(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                            int id, std::uint32_t lParam, std::uint32_t now) {
    if (!accepted) {
        return 0;
    }
    if (id == kHotkeyIdFallback) {
        if (!keys.fallbackRegistered || !hotkeyMessageMatches(kFallbackKey, lParam)) {
            return 0;
        }
        return pressFromHotkeyMessage(state.fallback, now) ? kHotkeyIdFallback : 0;
    }
    // Replay save has no press record, so neither lParam nor a refractory time is checked here.
    if (id == kHotkeyIdReplaySave) {
        return kHotkeyIdReplaySave;
    }
    for (const WatchedSlot& slot : watchedSlots(state, keys).slots) {
        if (slot.action != id) {
            continue;
        }
        // When Stop equals Start, the Stop slot is inactive and id 102 ends here with 0; the
        // shared key is reported as 101.
        if (!slot.active || !hotkeyMessageMatches(slot.key, lParam)) {
            return 0;
        }
        return pressFromHotkeyMessage(*slot.record, now) ? id : 0;
    }
    return 0;
}

int detectFromRawInput(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                       bool captureRunning, const RawKeyEvent& event,
                       std::uint32_t currentModifiers, std::uint32_t now) {
    // Modifiers are tracked whatever else happens: a release missed while
    // keys are not accepted would otherwise leave a modifier stuck and keep
    // every later press from matching.
    if (const std::uint32_t bit = modifierBitOfKey(event.virtualKey); bit != 0) {
        if (event.keyUp) {
            state.rawModifiers &= ~bit;
        } else {
            state.rawModifiers |= bit;
        }
        return 0;
    }
    if (!accepted || captureRunning) {
        return 0;
    }
    // A modifier counts when either source reports it, so one pressed before tracking began is
    // still seen.
    const std::uint32_t modifiers = state.rawModifiers | currentModifiers;
    int action = 0;
    for (const WatchedSlot& slot : watchedSlots(state, keys).slots) {
        if (!slot.active || !rawKeyMatches(slot.key, event)) {
            continue;
        }
        // The match is exact: with backslash alone as the key, Ctrl + backslash gives 2 against 0
        // and does not fire. A held Windows key adds 8, which no stored key contains.
        const bool hit = modifiers == modifiersOf(slot.key);
        // The record call must stay left of the action test. Start and Stop may share a virtual
        // key with different modifiers, and both records need the transition even once an action
        // is chosen.
        if (pressFromRawInput(*slot.record, event.keyUp, hit, now) && action == 0) {
            action = slot.action;
        }
    }
    return action;
}

int detectFromPolling(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                      bool captureRunning, const KeyboardState& keyboard, std::uint32_t now) {
    if (captureRunning) {
        return 0;
    }
    const std::uint32_t modifiers = keyboard.currentModifiers();
    int action = 0;
    for (const WatchedSlot& slot : watchedSlots(state, keys).slots) {
        if (!slot.active) {
            continue;
        }
        const bool held = keyboard.isHeld(virtualKeyOf(slot.key));
        const bool match = modifiers == modifiersOf(slot.key);
        // Acceptance is passed on instead of returning early: a key that goes down while keys are
        // not accepted is recorded as down, so it does not fire later in the same hold.
        if (pressFromPolling(*slot.record, held, accepted, match, now) && action == 0) {
            action = slot.action;
        }
    }
    return action;
}

}  // namespace zelk
