#pragma once

#include "ui/app_state.h"

namespace zelk {

// The controller's state that the parts of the program check before they
// act, read at that moment.
struct ControllerFlags {
    AppState state = AppState::Idle;
    bool exiting = false;           // the exit waits for the recording's save
    bool modalOpen = false;         // a menu, dialog or box of the program is open
    bool keyCapture = false;        // the Start or Stop field waits for a new key
    bool gameWait = false;          // waiting for a chosen game to come to the front
    bool mainWindowEnabled = true;  // no dialog of another part disables it
};

}  // namespace zelk
