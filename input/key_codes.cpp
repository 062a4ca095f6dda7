#include "input/key_codes.h"

namespace zelk {

namespace {

bool inRange(std::uint32_t value, std::uint32_t first, std::uint32_t last) {
    return value >= first && value <= last;
}

// Keys that work alone or with any modifiers: rarely typed, so a global key
// on them does not get in the way of typing.
bool isStandaloneKey(std::uint32_t vk) {
    return vk == kVkPause || vk == kVkInsert || inRange(vk, kVkNumpad0, kVkF11) ||
           inRange(vk, kVkF13, kVkF24) || vk == kVkScrollLock || vk == kVkBackslash ||
           vk == kVkIso102;
}

// Keys that need Alt or Ctrl.
bool isChordKey(std::uint32_t vk) {
    return vk == kVkBackspace || vk == kVkSpace || inRange(vk, kVkPageUp, kVkDown) ||
           vk == kVkDelete || inRange(vk, '0', '9') || inRange(vk, 'A', 'Z') ||
           inRange(vk, 0xBA, 0xC0) || inRange(vk, 0xDB, 0xDE);
}

}  // namespace

bool isAllowedKey(KeyCode code) {
    if (code > 2047) {
        return false;
    }
    const std::uint32_t vk = virtualKeyOf(code);
    if (vk == kVkF12) {
        return false;
    }
    if (isStandaloneKey(vk)) {
        return true;
    }
    return (modifiersOf(code) & (kModAlt | kModControl)) != 0 && isChordKey(vk);
}

KeyCode keyFromHotkeysFile(std::uint32_t stored) {
    return isAllowedKey(stored) ? stored : kDefaultKey;
}

std::uint32_t modifierBitOfKey(std::uint32_t virtualKey) {
    switch (virtualKey) {
        case kVkShift:
        case kVkLeftShift:
        case kVkRightShift:
            return kModShift;
        case kVkControl:
        case kVkLeftControl:
        case kVkRightControl:
            return kModControl;
        case kVkMenu:
        case kVkLeftMenu:
        case kVkRightMenu:
            return kModAlt;
        case kVkLeftWin:
        case kVkRightWin:
            return kModWin;
        default:
            return 0;
    }
}

}  // namespace zelk
