#pragma once

#include <cstdint>

namespace zelk {

// Two presses of the mouse wheel within 450 ms toggle recording in a game.
struct WheelToggle {
    static constexpr std::uint32_t kWindowMs = 450;

    bool wheelDown = false;  // the middle button was down at the last poll
    bool pressed = false;    // a first press is waiting for its second
    std::uint32_t lastWheelPress = 0;

    // One poll of the middle button at a millisecond tick (wrapping at 2^32).
    // True on the second press of a pair; the pair is then used up.
    bool poll(bool middleDown, std::uint32_t nowMs);
};

}  // namespace zelk
