/*
 * Decides which in-game keys are watched, which hook, polling and raw-input events count as
 * presses, and which single action follows. The functions keep no state of their own: the caller
 * owns the entries and flags and passes them in again. Hook and polling share the entries, where
 * hookDown and pollDown stop one route from reporting a press the other has already seen. Their
 * presses leave as bits by key index, which gameKeyAction reduces to one action.
 */
#include "input/game_keys_rules.h"

namespace zelk {

// Code 0 means not watched. Stop is left out whenever it equals Start, so one press cannot mean
// both.
std::array<std::uint32_t, 4> watchedGameKeys(const GameKeyBindings& b) {
    std::array<std::uint32_t, 4> codes{};
    const bool stopDiffers = b.stop != b.start;
    if (b.startRegistered) {
        codes[kGameKeyStart] = b.start;
        codes[kGameKeyStop] = (b.stopRegistered || b.exclusive) && stopDiffers ? b.stop : 0;
    } else if (b.exclusive) {
        codes[kGameKeyStart] = b.start;
        codes[kGameKeyStop] = stopDiffers ? b.stop : 0;
    } else {
        // Neither registered nor exclusive, Start keeps code 0, and Stop needs its own
        // registration.
        codes[kGameKeyStop] = b.stopRegistered && stopDiffers ? b.stop : 0;
    }
    codes[kGameKeyQuick] = b.quickKey;
    codes[kGameKeyFallback] = b.fallbackRegistered ? kFallbackKeyCode : 0;
    return codes;
}

// Modifiers must match exactly: a key bound with Ctrl does not fire when Shift is held as well.
// The only exception is the Shift case below, for Start and Stop.
bool gameKeyPressMatches(std::uint32_t code, std::uint32_t modifiers, int index,
                         std::uint32_t otherCode) {
    if (code == 0) {
        return false;
    }
    if (modifiersOf(code) == modifiers) {
        return true;
    }
    if (index != kGameKeyStart && index != kGameKeyStop) {
        return false;
    }
    const std::uint32_t vk = virtualKeyOf(code);
    if (modifiers != kGameModShift || modifiersOf(code) != 0 ||
        (vk != kVkBackslash && vk != kVkIsoKey)) {
        return false;
    }
    // Shift with a plain backslash or ISO key still counts, unless the other key is bound to just
    // that combination. With Start on backslash and Stop on Shift+backslash, the shifted press is
    // left to Stop.
    return otherCode != kGameModShift * 256 + vk;
}

// Virtual keys follow the layout, scan codes the position. On a German layout the key at scan 0x2C
// reports 'Y' but still matches a binding to 'Z'. Extended keys reuse scan numbers for other keys,
// so they match by virtual key only.
bool hookEventIsKey(std::uint32_t code, std::uint32_t vk, std::uint32_t scan, bool extended) {
    const std::uint32_t keyVk = virtualKeyOf(code);
    if (vk == keyVk) {
        return true;
    }
    if (extended) {
        return false;
    }
    return (keyVk == kVkBackslash && scan == 0x2B) || (keyVk == kVkIsoKey && scan == 0x56) ||
           (keyVk == 'Z' && scan == 0x2C);
}

// Ignores event.down, so releases of watched keys count too.
bool hookEventWatched(const GameKeyEntries& entries, const HookKeyEvent& event) {
    for (const GameKeyEntry& entry : entries) {
        if (entry.code != 0 && hookEventIsKey(entry.code, event.vk, event.scan, event.extended)) {
            return true;
        }
    }
    return false;
}

HookVerdict gameKeyHookEvent(GameKeyEntries& entries, const HookKeyEvent& event,
                             std::uint32_t heldModifiers, bool targetForeground, bool exclusive) {
    HookVerdict verdict;
    bool releaseOfSwallowed = false;
    // Alt is taken from the event's own flag, replacing whatever heldModifiers says about it.
    const std::uint32_t modifiers =
        (heldModifiers & ~kGameModAlt) | (event.altFlag ? kGameModAlt : 0);
    for (int i = 0; i < 4; ++i) {
        GameKeyEntry& entry = entries[i];
        if (entry.code == 0 || !hookEventIsKey(entry.code, event.vk, event.scan, event.extended)) {
            continue;
        }
        // A release clears the state even when the game is not in front, so the next press counts
        // again. It is swallowed if its press was, so that no lone release gets through.
        if (!event.down) {
            releaseOfSwallowed = releaseOfSwallowed || entry.swallowing;
            entry.hookDown = false;
            entry.pollDown = false;
            entry.swallowing = false;
            continue;
        }
        if (entry.swallowing) {
            // Auto-repeat of a swallowed press.
            if (targetForeground) {
                verdict.swallow = true;
                return verdict;
            }
            continue;
        }
        if (entry.hookDown || entry.pollDown) {
            continue;
        }
        // Set before the tests below: a press refused for its modifiers or the wrong foreground
        // does not fire later through auto-repeat.
        entry.hookDown = true;
        // For the quick and fallback keys this value has no effect, since gameKeyPressMatches
        // returns before using it.
        const std::uint32_t other =
            i == kGameKeyStart ? entries[kGameKeyStop].code : entries[kGameKeyStart].code;
        if (!targetForeground || !gameKeyPressMatches(entry.code, modifiers, i, other)) {
            continue;
        }
        verdict.bits |= 1u << i;
        // The quick key is reported but not swallowed, even in exclusive mode.
        if (i != kGameKeyQuick && exclusive) {
            entry.swallowing = true;
            verdict.swallow = true;
            return verdict;
        }
    }
    verdict.swallow = releaseOfSwallowed;
    return verdict;
}

std::uint32_t pollGameKeys(GameKeyEntries& entries, const std::array<bool, 4>& keyDown,
                           std::uint32_t modifiers, bool targetForeground) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        GameKeyEntry& entry = entries[i];
        if (entry.code == 0 || entry.swallowing) {
            continue;
        }
        if (!keyDown[i]) {
            // A key that polling saw go down and now sees up is released, so hookDown is cleared
            // too, in case the hook missed it. If only hookDown is set, polling has not yet seen
            // the press, and the flag stays.
            if (entry.pollDown) {
                entry.hookDown = false;
            }
        } else if (!entry.pollDown && !entry.hookDown) {
            const std::uint32_t other =
                i == kGameKeyStart ? entries[kGameKeyStop].code : entries[kGameKeyStart].code;
            if (targetForeground && gameKeyPressMatches(entry.code, modifiers, i, other)) {
                bits |= 1u << i;
            }
        }
        // Stored even when no bit was set, so a key held with the wrong modifiers does not fire
        // once they change.
        entry.pollDown = keyDown[i];
    }
    return bits;
}

bool gameKeysNeedRestart(const GameKeysPlan& running, const GameKeysPlan& wanted) {
    if (running.target != wanted.target) {
        return true;
    }
    // Without a wanted target, differences in the rest of the plan do not matter.
    return wanted.target != nullptr && !(running == wanted);
}

// The loop index serves as key index, flag slot and, as 1 - i, the way to the other code. A
// release goes through both entries, so two bindings on the same physical key are both cleared.
int rawGameKeyEvent(RawGameKeyFlags& flags, std::uint32_t startCode, std::uint32_t stopCode,
                    const HookKeyEvent& event, std::uint32_t modifiers) {
    const std::uint32_t codes[2] = {startCode, stopCode};
    for (int i = 0; i < 2; ++i) {
        if (codes[i] == 0 || !hookEventIsKey(codes[i], event.vk, event.scan, event.extended)) {
            continue;
        }
        if (!event.down) {
            flags.down[i] = false;
            continue;
        }
        if (flags.down[i]) {
            continue;
        }
        flags.down[i] = true;
        if (gameKeyPressMatches(codes[i], modifiers, i, codes[1 - i])) {
            return i;
        }
    }
    return -1;
}

// Returns at most one action, in the order of the tests; other bits are dropped. A key that may
// not fire gives way: with the Start and Stop bits set and startMayFire false, the result is Stop.
int gameKeyAction(std::uint32_t bits, const GameKeyActionInputs& in) {
    if ((bits & kDoubleWheelBit) && in.doubleWheel) {
        return kHotkeyIdFallback;
    }
    if ((bits & (1u << kGameKeyStart)) && in.startMayFire) {
        return kHotkeyIdStart;
    }
    if ((bits & (1u << kGameKeyStop)) && in.stopMayFire) {
        return kHotkeyIdStop;
    }
    if ((bits & (1u << kGameKeyFallback)) && in.fallbackMayFire) {
        return kHotkeyIdFallback;
    }
    if ((bits & (1u << kGameKeyQuick)) && in.quickMayFire) {
        return kHotkeyIdQuick;
    }
    return 0;
}

}  // namespace zelk
