#pragma once

#include <cstdint>

namespace zelk {

// What the detectors know about one key's current press. All three detectors
// (hotkey message, raw input, polling) share it, so a press that one of them
// fired is not fired again by another: they see `down` set or the refractory
// time not yet passed. Times are 32-bit millisecond ticks and may wrap.
struct KeyPressRecord {
    bool down = false;     // held, as far as this record knows
    bool fired = false;    // fired at least once
    bool rawDown = false;  // raw input saw it go down
    bool blocked = false;  // this press must not fire
    std::uint32_t lastFire = 0;
};

// A hotkey message fires only after this many ms since the last firing.
inline constexpr std::uint32_t kHotkeyRefractoryMs = 220;
// Raw input and polling fire only after this many ms since the last firing.
inline constexpr std::uint32_t kPressRefractoryMs = 160;

// After registering: a key held at this moment is treated as pressed and
// blocked, so it does not fire until released and pressed again.
void resetPressRecord(KeyPressRecord& record, bool heldNow);

// A hotkey message for this key: true when it fires.
bool pressFromHotkeyMessage(KeyPressRecord& record, std::uint32_t now);

// A raw-input key transition for this key; `hit` says the modifiers matched.
// True when it fires.
bool pressFromRawInput(KeyPressRecord& record, bool keyUp, bool hit, std::uint32_t now);

// One polling look at this key. `accepted` is the keys-accepted condition;
// `modifiersMatch` compares the current modifiers with the key's. True when it
// fires.
bool pressFromPolling(KeyPressRecord& record, bool held, bool accepted, bool modifiersMatch,
                      std::uint32_t now);

}  // namespace zelk
