#include <windows.h>

#include "input/key_codes.h"
#include "input/keyboard_state_win32.h"

namespace zelk {

bool KeyboardStateWin32::isHeld(std::uint32_t virtualKey) const {
    // The high bit is the key's state now; the low bit ("pressed since the
    // last call") is shared with every other caller and means nothing here.
    return (GetAsyncKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}

std::uint32_t KeyboardStateWin32::currentModifiers() const {
    std::uint32_t modifiers = 0;
    if (isHeld(VK_CONTROL)) {
        modifiers |= kModControl;
    }
    if (isHeld(VK_SHIFT)) {
        modifiers |= kModShift;
    }
    if (isHeld(VK_MENU)) {
        modifiers |= kModAlt;
    }
    if (isHeld(VK_LWIN) || isHeld(VK_RWIN)) {
        modifiers |= kModWin;
    }
    return modifiers;
}

}  // namespace zelk
