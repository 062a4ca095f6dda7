#include <windows.h>
#include <objbase.h>

#include "engine/session_platform.h"

namespace zelk {

namespace {

class Win32SessionPlatform final : public SessionPlatform {
public:
    HResult initializeApartment() override {
        // S_FALSE, for a thread already initialized, is a success too and needs its own
        // CoUninitialize.
        return static_cast<HResult>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }

    void uninitializeApartment() override { CoUninitialize(); }

    void shutdownMediaFoundation() override {
        // Media Foundation is loaded at run time by the MP4 writer; when it
        // was started, mfplat.dll is still loaded in this process.
        HMODULE module = GetModuleHandleW(L"mfplat.dll");
        if (!module) {
            return;
        }
        using ShutdownFn = HRESULT(WINAPI*)();
        auto shutdown = reinterpret_cast<ShutdownFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "MFShutdown")));
        if (shutdown) {
            shutdown();
        }
    }

    void deleteFile(const std::wstring& path) override { DeleteFileW(path.c_str()); }

    void post(WindowHandle window, AppMessage message) override {
        PostMessageW(static_cast<HWND>(window), WM_APP + static_cast<UINT>(message), 0, 0);
    }
};

}  // namespace

SessionPlatform& defaultSessionPlatform() {
    static Win32SessionPlatform platform;
    return platform;
}

}  // namespace zelk
