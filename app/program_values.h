#pragma once

#include <string>

namespace zelk {

// The values found at start-up that the program's windows read on the UI
// thread. The controller owns them and hands them to each part by
// reference; the folder button changes the recordings folder.
struct ProgramValues {
    float uiScale = 1.0f;           // logical units to pixels
    std::wstring recordingsFolder;  // may stay empty
};

}  // namespace zelk
