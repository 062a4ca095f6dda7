#pragma once

#include <string>

namespace zelk {

// The values found at start-up that the program's windows read on the UI
// thread. The controller owns them and hands them to each part by
// reference; the folder button changes the recordings folder.
struct ProgramValues {
    float uiScale = 1.0f;           // logical units to pixels
    std::wstring recordingsFolder;  // may stay empty
    // The replay bar and the quick panel as per-pixel-alpha layered windows
    // (smooth corners, a soft shadow); without, each is the card alone cut
    // by its window region, as where the system refuses layering.
    bool layeredWindows = true;
};

}  // namespace zelk
