#pragma once

#include <cstdint>
#include <set>

#include "input/keyboard_state.h"

namespace zelk::test {

// The keys held as the detectors read them, set by the test.
class FakeKeyboard : public KeyboardState {
public:
    std::set<std::uint32_t> held;
    std::uint32_t modifiers = 0;
    bool isHeld(std::uint32_t vk) const override { return held.count(vk) != 0; }
    std::uint32_t currentModifiers() const override { return modifiers; }
};

}  // namespace zelk::test
