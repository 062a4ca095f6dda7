#pragma once

#include <cstdint>

namespace zelk {

// The physical key state as the detectors read it (GetAsyncKeyState on
// Windows), behind an interface so that the rules run against a fake.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool isHeld(std::uint32_t virtualKey) const = 0;
    // Ctrl 2, Shift 4, Alt 1, left or right Windows key 8.
    virtual std::uint32_t currentModifiers() const = 0;
};

}  // namespace zelk
