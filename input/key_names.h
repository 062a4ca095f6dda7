#pragma once

#include <cstdint>
#include <string>

#include "input/key_codes.h"

namespace zelk {

// The names the system gives keys that have no fixed name of ours (Page Up,
// arrows, punctuation…). Empty when the system has none.
class SystemKeyNames {
public:
    virtual ~SystemKeyNames() = default;
    virtual std::wstring nameOf(std::uint32_t virtualKey) const = 0;
};

// No system names at all: every such key is shown by its number.
class NoSystemKeyNames : public SystemKeyNames {
public:
    std::wstring nameOf(std::uint32_t) const override { return {}; }
};

// "Ctrl+", "Alt+", "Shift+" as set, then the key's own name, the system's
// name, or "VK " and the decimal virtual-key code.
std::wstring keyName(KeyCode code, const SystemKeyNames& system);

// Keys whose scan code must carry the extended-key bit when the system is
// asked for their name (the navigation block and numeric-keypad divide).
bool isExtendedNameKey(std::uint32_t virtualKey);

// The lParam GetKeyNameTextW expects: scan code in bits 16 to 23, bit 24 for
// an extended key.
std::uint32_t keyNameParam(std::uint32_t scanCode, std::uint32_t virtualKey);

// Longest system name kept, in characters.
inline constexpr std::size_t kMaxSystemKeyNameLength = 63;

}  // namespace zelk
