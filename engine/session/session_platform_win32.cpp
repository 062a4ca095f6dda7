/*
 * Gives the session thread its COM apartment, file deletion and window messages on Windows,
 * through one object shared by the whole process.
 */
#include <windows.h>
#include <objbase.h>

#include "engine/session/session_platform.h"

namespace zelk {

namespace {

class Win32SessionPlatform final : public SessionPlatform {
public:
    HResult initializeApartment() override {
        // A thread already initialized yields S_FALSE, which is not negative, so runSession still
        // balances it with CoUninitialize.
        return static_cast<HResult>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }

    void uninitializeApartment() override { CoUninitialize(); }

    void deleteFile(const std::wstring& path) override { DeleteFileW(path.c_str()); }

    void post(WindowHandle window, AppMessage message) override {
        PostMessageW(static_cast<HWND>(window), message, 0, 0);
    }
};

}  // namespace

SessionPlatform& defaultSessionPlatform() {
    static Win32SessionPlatform platform;
    return platform;
}

}  // namespace zelk
