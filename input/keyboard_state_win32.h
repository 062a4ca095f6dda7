/*
 * Implements KeyboardState on GetAsyncKeyState, keeping no state of its own between calls.
 */
#pragma once

#include "input/keyboard_state.h"

namespace zelk {

class KeyboardStateWin32 : public KeyboardState {
public:
    bool isHeld(std::uint32_t virtualKey) const override;
    std::uint32_t currentModifiers() const override;
};

}  // namespace zelk
