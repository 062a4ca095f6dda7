#pragma once

#include <cstdint>
#include <optional>

#include "input/key_codes.h"
#include "input/key_press_record.h"
#include "input/keyboard_state.h"

namespace zelk {

// The global keys the detectors watch and whether each is registered.
struct WatchedKeys {
    KeyCode startKey = kDefaultKey;
    KeyCode stopKey = kDefaultKey;
    KeyCode quickKey = 0;  // 0: no quick-panel key could be registered
    bool startRegistered = false;
    bool stopRegistered = false;
    bool fallbackRegistered = false;
};

// The detectors' shared state: one press record per watched key and the
// modifiers tracked from raw input.
struct KeyDetectionState {
    KeyPressRecord start;
    KeyPressRecord stop;
    KeyPressRecord quick;
    KeyPressRecord fallback;
    std::uint32_t rawModifiers = 0;
};

// One keyboard event from raw input.
struct RawKeyEvent {
    std::uint32_t virtualKey = 0;
    std::uint32_t scanCode = 0;
    bool prefixed = false;  // E0 or E1 prefix
    bool keyUp = false;     // RI_KEY_BREAK
};

// The fields of a RAWKEYBOARD as one event: none for the fake keys some
// drivers send (virtual key or scan code 255). `flags` holds RI_KEY_BREAK (1),
// RI_KEY_E0 (2) and RI_KEY_E1 (4).
std::optional<RawKeyEvent> rawKeyEventOf(std::uint32_t virtualKey, std::uint32_t makeCode,
                                         std::uint32_t flags);

// A hotkey message matches a key when its key (high word of lParam) and its
// modifiers (low four bits) are the key's.
bool hotkeyMessageMatches(KeyCode key, std::uint32_t lParam);

// A raw key is the watched key when the virtual keys are equal or, without a
// prefix, by scan code for the backslash key (0x2B), the ISO key (0x56) and Z
// (0x2C): those are found whatever the layout maps them to.
bool rawKeyMatches(KeyCode key, const RawKeyEvent& event);

// Polling period in ms: 50 while raw input is registered, 16 without it.
std::uint32_t keyPollPeriodMs(bool rawInputRegistered);

// After registering the keys: modifiers forgotten, and every record reset from
// what is held now, so a key held while registering does not fire.
void resetKeyDetection(KeyDetectionState& state, const WatchedKeys& keys,
                       const KeyboardState& keyboard);

// Each detector answers the key action (101 Start, 102 Stop, 103 quick panel,
// 104 fallback, 105 replay save for a hotkey message) or 0.
int detectFromHotkeyMessage(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                            int id, std::uint32_t lParam, std::uint32_t now);

int detectFromRawInput(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                       bool captureRunning, const RawKeyEvent& event,
                       std::uint32_t currentModifiers, std::uint32_t now);

int detectFromPolling(KeyDetectionState& state, const WatchedKeys& keys, bool accepted,
                      bool captureRunning, const KeyboardState& keyboard, std::uint32_t now);

}  // namespace zelk
