/*
 * Builds the display text of a key code and the parameter used to ask Windows for a key's name.
 * keyName writes the modifiers in a fixed order, then takes the first name available: a fixed one,
 * the system's, or the number.
 */
#include "input/key_names.h"

namespace zelk {

namespace {

// Our own name of a key, or empty when the system's name is used.
std::wstring fixedName(std::uint32_t vk) {
    if (vk == kVkPause) {
        return L"Pause";
    }
    if (vk == kVkSpace) {
        return L"Space";
    }
    if (vk == kVkInsert) {
        return L"Ins";
    }
    if (vk == kVkDelete) {
        return L"Del";
    }
    // Virtual-key codes of digits and letters equal their character codes, so the value is cast
    // directly.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        return std::wstring(1, static_cast<wchar_t>(vk));
    }
    if (vk >= kVkNumpad0 && vk <= kVkNumpad9) {
        return L"Num " + std::to_wstring(vk - kVkNumpad0);
    }
    // The codes are contiguous: 0x87 - 0x70 + 1 gives F24.
    if (vk >= kVkF1 && vk <= kVkF24) {
        return L"F" + std::to_wstring(vk - kVkF1 + 1);
    }
    if (vk == kVkScrollLock) {
        return L"Scroll Lock";
    }
    if (vk == kVkBackslash) {
        return L"\\";
    }
    if (vk == kVkIso102) {
        return L"\\ (ISO)";
    }
    return {};
}

}  // namespace

std::wstring keyName(KeyCode code, const SystemKeyNames& system) {
    const std::uint32_t modifiers = modifiersOf(code);
    std::wstring name;
    if (modifiers & kModControl) {
        name += L"Ctrl+";
    }
    if (modifiers & kModAlt) {
        name += L"Alt+";
    }
    if (modifiers & kModShift) {
        name += L"Shift+";
    }
    const std::uint32_t vk = virtualKeyOf(code);
    std::wstring own = fixedName(vk);
    if (own.empty()) {
        own = system.nameOf(vk);
        // The cut applies to whatever implementation supplied the name, so callers can rely on the
        // limit.
        if (own.size() > kMaxSystemKeyNameLength) {
            own.resize(kMaxSystemKeyNameLength);
        }
    }
    // Reached when neither source has a name, so the result is never only modifiers; code 255
    // becomes "VK 255".
    if (own.empty()) {
        own = L"VK " + std::to_wstring(vk);
    }
    return name + own;
}

bool isExtendedNameKey(std::uint32_t virtualKey) {
    return (virtualKey >= kVkPageUp && virtualKey <= kVkDown) || virtualKey == kVkDivide;
}

// Page Up with scan code 0x49 gives 0x01490000. Without bit 24 the same scan code names the
// numeric-keypad key.
std::uint32_t keyNameParam(std::uint32_t scanCode, std::uint32_t virtualKey) {
    std::uint32_t param = (scanCode & 0xFF) << 16;
    if (isExtendedNameKey(virtualKey)) {
        param |= 1u << 24;
    }
    return param;
}

}  // namespace zelk
