#include <windows.h>

#include <objbase.h>

#include "base/app_messages.h"
#include "replay/replay.h"

namespace zelk {

HResult ReplayMachine::initializeApartment() {
    return static_cast<HResult>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void ReplayMachine::uninitializeApartment() {
    CoUninitialize();
}

void ReplayMachine::postResult(WindowHandle window) {
    // Without a window (the command-line tool) PostMessageW would queue the
    // message on this thread, which never reads it.
    if (window != nullptr) {
        PostMessageW(static_cast<HWND>(window), kMessageReplayResult, 0, 0);
    }
}

}  // namespace zelk
