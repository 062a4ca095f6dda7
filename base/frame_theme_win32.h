#pragma once

#include <windows.h>

namespace zelk {

// DarkMode for the frame of a window: attribute 20 (dark frame) and 38
// (transient backdrop) through dwmapi.dll when it is there. Failures are
// ignored.
void applyFrameTheme(HWND window, bool dark);

}  // namespace zelk
