#pragma once

#include <windows.h>

#include "base/gdi_handles_win32.h"

namespace zelk {

// A top-down 32-bit DIB section of width × height pixels; `bits` receives
// its pixels (BGRA, rows of width × 4 bytes). Null when it cannot be made.
UniqueBitmap createTopDownDib(int width, int height, void*& bits);

}  // namespace zelk
