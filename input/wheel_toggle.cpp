/*
 * Finds double presses of the middle button by comparing successive polls.
 */
#include "input/wheel_toggle.h"

namespace zelk {

bool WheelToggle::poll(bool middleDown, std::uint32_t nowMs) {
    const bool pressStarts = middleDown && !wheelDown;
    wheelDown = middleDown;
    if (!pressStarts) {
        return false;
    }
    // Presses at 1000 and 1450 toggle; at 1451 the second becomes a new first press.
    if (pressed && nowMs - lastWheelPress <= kWindowMs) {
        pressed = false;
        return true;
    }
    pressed = true;
    lastWheelPress = nowMs;
    return false;
}

}  // namespace zelk
