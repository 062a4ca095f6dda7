#include <windows.h>

#include <objbase.h>

#include "replay/replay.h"

namespace zelk {

namespace {

// The main window's message for "a replay was saved or the replay thread ended".
constexpr UINT kReplayResultMessage = WM_APP + 47;

}  // namespace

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
        PostMessageW(static_cast<HWND>(window), kReplayResultMessage, 0, 0);
    }
}

}  // namespace zelk
