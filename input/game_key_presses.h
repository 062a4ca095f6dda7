#pragma once

#include <array>
#include <cstdint>

#include "input/game_keys_rules.h"
#include "input/key_detection.h"
#include "input/keyboard_state.h"

// The in-game keys on the press records that the other detectors use: a
// press that the hook, the thread's polling or the in-game path of raw input
// reported is the same press for the hotkey message, raw input and polling,
// and fires once.
namespace zelk {

// The keys an in-game key thread watches (its four codes) as the press
// records know them.
WatchedKeys watchedKeysOf(const GameKeyBindings& keys);

// The thread starts for a game: the modifiers tracked from raw input are
// forgotten, and every record and the raw-input flags of Start and Stop are
// set from what is held now, so that a key held as the game comes to the
// front does not fire until pressed again.
void armGameKeyPresses(KeyDetectionState& records, RawGameKeyFlags& flags,
                       const GameKeyBindings& keys, const std::array<std::uint32_t, 4>& watched,
                       const KeyboardState& keyboard);

// The controller's answer to kMessageGameKeys: the action for the reported
// bits, with the record of its key fired as a hotkey message fires it (not
// within 220 ms of its last firing; the quick key not while its press is
// held and blocked). `watched` are the running thread's codes; a key changed
// since it started does not count. 0 when nothing may act.
int gameKeyEventsAction(KeyDetectionState& records, const GameKeyBindings& keys,
                        const std::array<std::uint32_t, 4>& watched, std::uint32_t bits,
                        bool doubleWheel, std::uint32_t now);

// The in-game path of raw input, run before the rest of raw input while the
// thread's game is in front and keys are accepted: Start and Stop by the
// hook's matching rule, one press per "down" flag, firing the record unless it
// fired within 220 ms. kHotkeyIdStart, kHotkeyIdStop or 0.
int inGameRawKeyAction(KeyDetectionState& records, RawGameKeyFlags& flags,
                       const std::array<std::uint32_t, 4>& watched, const RawKeyEvent& event,
                       std::uint32_t modifiers, std::uint32_t now);

}  // namespace zelk
