#pragma once

#include <array>
#include <cstdint>

#include "base/platform_types.h"
#include "input/key_codes.h"

namespace zelk {

// Key codes are (modifiers × 256) + virtual-key code, as in key_codes.h; the
// in-game rules use these names for the few codes they need.
inline constexpr std::uint32_t kGameModAlt = kModAlt;
inline constexpr std::uint32_t kGameModControl = kModControl;
inline constexpr std::uint32_t kGameModShift = kModShift;
inline constexpr std::uint32_t kGameModWin = kModWin;
inline constexpr std::uint32_t kVkIsoKey = kVkIso102;            // left of Z on ISO boards
inline constexpr std::uint32_t kFallbackKeyCode = kFallbackKey;  // Ctrl + Shift + F9

// Entries watched in a game: 0 Start, 1 Stop, 2 quick panel, 3 fallback.
enum GameKeyIndex { kGameKeyStart = 0, kGameKeyStop = 1, kGameKeyQuick = 2, kGameKeyFallback = 3 };
inline constexpr std::uint32_t kDoubleWheelBit = 1u << 4;

struct GameKeyEntry {
    std::uint32_t code = 0;   // 0 = not watched
    bool hookDown = false;    // the hook has seen the key go down
    bool pollDown = false;    // polling has seen it down
    bool swallowing = false;  // the hook swallows this press
};
using GameKeyEntries = std::array<GameKeyEntry, 4>;

struct GameKeyBindings {
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    bool startRegistered = false;
    bool stopRegistered = false;
    bool exclusive = false;
    std::uint32_t quickKey = 0;  // the registered quick-panel key, 0 if none
    bool fallbackRegistered = false;
};

// The four codes the in-game thread watches.
std::array<std::uint32_t, 4> watchedGameKeys(const GameKeyBindings& bindings);

// Does a press with these modifiers (Alt 1, Ctrl 2, Shift 4, Windows 8) count
// as entry `index` with `code`? For Start and Stop, Shift + backslash or
// Shift + the ISO key also counts as the plain key, since some layouts need
// Shift there, unless the other of Start and Stop is exactly that combination.
bool gameKeyPressMatches(std::uint32_t code, std::uint32_t modifiers, int index,
                         std::uint32_t otherCode);

// Does a hook event belong to the key? By virtual key, or, for the backslash,
// ISO and Z keys, by their scan code when the layout maps them elsewhere.
bool hookEventIsKey(std::uint32_t code, std::uint32_t vk, std::uint32_t scan, bool extended);

struct HookKeyEvent;
// Does the event belong to any watched entry? Other keys pass untouched.
bool hookEventWatched(const GameKeyEntries& entries, const HookKeyEvent& event);

struct HookKeyEvent {
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    bool extended = false;
    bool down = false;     // WM_KEYDOWN or WM_SYSKEYDOWN
    bool altFlag = false;  // LLKHF_ALTDOWN
};

struct HookVerdict {
    bool swallow = false;    // the game never sees the event
    std::uint32_t bits = 0;  // pending-event bits to raise
};

// The low-level hook's decision. heldModifiers are Ctrl, Shift and Windows as
// held now (Alt comes from the event). Runs inside the hook: no allocation.
HookVerdict gameKeyHookEvent(GameKeyEntries& entries, const HookKeyEvent& event,
                             std::uint32_t heldModifiers, bool targetForeground, bool exclusive);

// One polling pass; keyDown[i] tells whether entry i's key is held now.
// Returns the bits of presses the hook did not see.
std::uint32_t pollGameKeys(GameKeyEntries& entries, const std::array<bool, 4>& keyDown,
                           std::uint32_t modifiers, bool targetForeground);

// What the running in-game key thread was started with; a change of any part
// restarts it.
struct GameKeysPlan {
    WindowHandle target = nullptr;  // the game window, null = no thread
    bool doubleWheel = false;
    std::array<std::uint32_t, 4> codes{};
    bool operator==(const GameKeysPlan&) const = default;
};

// True when the running thread (`running`) must be stopped and, with a
// target, started again for `wanted`.
bool gameKeysNeedRestart(const GameKeysPlan& running, const GameKeysPlan& wanted);

// The main window's in-game path for raw keyboard input: one "down" flag per
// Start and Stop entry, so a held key fires once.
struct RawGameKeyFlags {
    bool down[2] = {false, false};
};

// A raw key event while the game is in front: the entry (kGameKeyStart or
// kGameKeyStop) whose press it starts, or -1. The caller fires that key's
// press record unless it fired within the last 220 ms.
int rawGameKeyEvent(RawGameKeyFlags& flags, std::uint32_t startCode, std::uint32_t stopCode,
                    const HookKeyEvent& event, std::uint32_t modifiers);

// The controller's choice on kMessageGameKeys. The may-fire flags tell that a key
// is still the one watched and its press record has not fired within 220 ms
// (for the quick key also that it is not held and blocked).
struct GameKeyActionInputs {
    bool doubleWheel = false;
    bool startMayFire = false;
    bool stopMayFire = false;
    bool fallbackMayFire = false;
    bool quickMayFire = false;
};

// kHotkeyIdStart, kHotkeyIdStop, kHotkeyIdQuick (the quick panel) or
// kHotkeyIdFallback (the toggle); 0 = nothing.
int gameKeyAction(std::uint32_t bits, const GameKeyActionInputs& inputs);

}  // namespace zelk
