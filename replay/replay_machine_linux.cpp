#include "replay/replay.h"

namespace zelk {

// Linux has no apartments and no main window: the command-line front end
// polls the control block instead of waiting for a message.
HResult ReplayMachine::initializeApartment() {
    return 0;
}

void ReplayMachine::uninitializeApartment() {}

void ReplayMachine::postResult(WindowHandle) {}

}  // namespace zelk
