#pragma once

#include <cstdint>

#include "base/app_messages.h"

namespace zelk {

// A global key: (modifiers × 256) + virtual-key code, with the modifier bits
// RegisterHotKey takes. The Windows key is never part of a stored key.
using KeyCode = std::uint32_t;

inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModControl = 2;
inline constexpr std::uint32_t kModShift = 4;
// Only in tracked or polled modifier state, never in a KeyCode.
inline constexpr std::uint32_t kModWin = 8;

// Virtual keys the key rules name.
inline constexpr std::uint32_t kVkBackspace = 0x08;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;
inline constexpr std::uint32_t kVkPause = 0x13;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPageUp = 0x21;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkInsert = 0x2D;
inline constexpr std::uint32_t kVkDelete = 0x2E;
inline constexpr std::uint32_t kVkLeftWin = 0x5B;
inline constexpr std::uint32_t kVkRightWin = 0x5C;
inline constexpr std::uint32_t kVkNumpad0 = 0x60;
inline constexpr std::uint32_t kVkNumpad9 = 0x69;
inline constexpr std::uint32_t kVkDivide = 0x6F;
inline constexpr std::uint32_t kVkF1 = 0x70;
inline constexpr std::uint32_t kVkF8 = 0x77;
inline constexpr std::uint32_t kVkF9 = 0x78;
inline constexpr std::uint32_t kVkF10 = 0x79;
inline constexpr std::uint32_t kVkF11 = 0x7A;
inline constexpr std::uint32_t kVkF12 = 0x7B;
inline constexpr std::uint32_t kVkF13 = 0x7C;
inline constexpr std::uint32_t kVkF24 = 0x87;
inline constexpr std::uint32_t kVkScrollLock = 0x91;
inline constexpr std::uint32_t kVkLeftShift = 0xA0;
inline constexpr std::uint32_t kVkRightShift = 0xA1;
inline constexpr std::uint32_t kVkLeftControl = 0xA2;
inline constexpr std::uint32_t kVkRightControl = 0xA3;
inline constexpr std::uint32_t kVkLeftMenu = 0xA4;
inline constexpr std::uint32_t kVkRightMenu = 0xA5;
inline constexpr std::uint32_t kVkBackslash = 0xDC;
inline constexpr std::uint32_t kVkIso102 = 0xE2;
inline constexpr std::uint32_t kVkZ = 0x5A;

constexpr KeyCode makeKeyCode(std::uint32_t modifiers, std::uint32_t virtualKey) {
    return modifiers * 256 + virtualKey;
}
constexpr std::uint32_t virtualKeyOf(KeyCode code) {
    return code & 0xFF;
}
constexpr std::uint32_t modifiersOf(KeyCode code) {
    return code >> 8;
}

// The default Start and Stop key: the backslash key alone.
inline constexpr KeyCode kDefaultKey = 220;
// Ctrl + Shift + F9, the start/stop key that works when the user's key is taken.
inline constexpr KeyCode kFallbackKey = makeKeyCode(kModControl | kModShift, kVkF9);
// Ctrl + Shift + F8 saves the replay buffer.
inline constexpr KeyCode kReplaySaveKey = makeKeyCode(kModControl | kModShift, kVkF8);

// The quick-panel keys, tried in this order; the first that registers is kept.
struct QuickKeyChoice {
    KeyCode code;
    const wchar_t* label;
};
inline constexpr QuickKeyChoice kQuickKeyChoices[] = {
    {makeKeyCode(kModAlt, kVkZ), L"Alt + Z"},
    {makeKeyCode(kModAlt | kModShift, kVkZ), L"Alt + Shift + Z"},
    {makeKeyCode(kModControl | kModAlt, kVkF10), L"Ctrl + Alt + F10"},
};

// Whether a key may be a Start or Stop key (for the hotkeys file and capture).
bool isAllowedKey(KeyCode code);

// A Start or Stop value read from the hotkeys file: kept when it is an allowed
// key, else the default. The file is the user's to edit, and a value taken as
// it stands would be registered system-wide (plain A, Enter).
KeyCode keyFromHotkeysFile(std::uint32_t stored);

// The modifier bit a modifier key stands for (Shift 4, Ctrl 2, Alt 1, Windows
// 8, left, right and generic codes alike), 0 for any other key.
std::uint32_t modifierBitOfKey(std::uint32_t virtualKey);

}  // namespace zelk
