#pragma once

#include <windows.h>

#include <optional>

#include "input/key_detection.h"

namespace zelk {

// The keyboard event of a WM_INPUT message, or none for other devices, fake
// keys and input too short to be a keyboard record.
std::optional<RawKeyEvent> readRawKeyboard(HRAWINPUT input);

}  // namespace zelk
