#pragma once

#include <string>

namespace zelk {

// Process-wide values set during start-up and read on the UI thread.
extern float uiScale;                  // logical units to pixels
extern std::wstring uiFontFamily;      // "Segoe UI" or "Liberation Sans"
extern std::wstring recordingsFolder;  // may stay empty

}  // namespace zelk
