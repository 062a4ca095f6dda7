/*
 * Asks Windows to leave a window out of screen captures, after a build check.
 */
#include "app/capture_exclusion_win32.h"

namespace zelk {

namespace {

class SystemCaptureExclusion final : public CaptureExclusion {
public:
    bool available() override {
        // The lambda runs on the first call; later calls reuse its answer.
        static const bool fromBuild19041 = [] {
            OSVERSIONINFOEXW version{};
            version.dwOSVersionInfoSize = sizeof(version);
            version.dwBuildNumber = 19041;
            const ULONGLONG condition = VerSetConditionMask(0, VER_BUILDNUMBER, VER_GREATER_EQUAL);
            // Only the build number is compared: 19041 passes, 19040 does not.
            return VerifyVersionInfoW(&version, VER_BUILDNUMBER, condition) != FALSE;
        }();
        return fromBuild19041;
    }
    void exclude(HWND window) override { SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE); }
};

}  // namespace

CaptureExclusion& systemCaptureExclusion() {
    static SystemCaptureExclusion system;
    return system;
}

// A null window is skipped before the system is asked.
void excludeFromCapture(HWND window, CaptureExclusion& system) {
    if (window && system.available()) {
        system.exclude(window);
    }
}

}  // namespace zelk
