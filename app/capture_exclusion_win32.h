#pragma once

#include <windows.h>

namespace zelk {

// The system's way of keeping a window out of screen captures:
// SetWindowDisplayAffinity with WDA_EXCLUDEFROMCAPTURE.
class CaptureExclusion {
public:
    virtual ~CaptureExclusion() = default;
    // Windows 10 build 19041 or later. Before it WDA_EXCLUDEFROMCAPTURE is
    // unknown, and the older affinity blacks the window out in captures.
    virtual bool available() = 0;
    virtual void exclude(HWND window) = 0;
};

// The running system's (its build is looked up once).
CaptureExclusion& systemCaptureExclusion();

// Keeps an overlay of the program out of screen captures where the system
// can; elsewhere the window is left as it is and shows in recordings. Every
// overlay asks through here.
void excludeFromCapture(HWND window, CaptureExclusion& system);

}  // namespace zelk
