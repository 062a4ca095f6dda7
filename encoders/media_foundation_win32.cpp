/*
 * Loads Media Foundation at run time and pairs each successful start-up with one shutdown.
 * loadMediaFoundation fills a table of module handles and entry points under one lock; fields
 * already set are kept, so a repeated call looks up only what is still null. A session takes its
 * start-up and shutdown functions from the caller and keeps just the shutdown pointer, which is
 * non-null exactly while a shutdown is owed.
 */
#include "encoders/media_foundation_win32.h"

#include <mutex>
#include <utility>

namespace zelk {

namespace {

// The DLLs come only from the system folder: the current directory and the
// program's folder are never searched, so a planted mfplat.dll is not loaded.
HMODULE loadSystemModule(HMODULE& module, const wchar_t* name) {
    if (!module) {
        module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return module;
}

template <typename Function>
bool resolve(HMODULE module, const char* name, Function& function) {
    // A null module leaves function null, so a DLL that did not load shows up as a missing entry
    // point.
    if (!function && module) {
        function =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    return function != nullptr;
}

std::mutex& loadLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

MediaFoundationApi& mediaFoundationApi() {
    static MediaFoundationApi api;
    return api;
}

bool loadMediaFoundation(MediaFoundationApi& api) {
    // The MP4 opening thread and the export may load at the same time.
    std::lock_guard<std::mutex> guard(loadLock());
    HMODULE mfplat = loadSystemModule(api.mfplat, L"mfplat.dll");
    HMODULE mfreadwrite = loadSystemModule(api.mfreadwrite, L"mfreadwrite.dll");
    const bool found =
        resolve(mfplat, "MFStartup", api.startup) && resolve(mfplat, "MFShutdown", api.shutdown) &&
        resolve(mfplat, "MFCreateMediaType", api.createMediaType) &&
        resolve(mfplat, "MFCreateAttributes", api.createAttributes) &&
        resolve(mfplat, "MFCreateMemoryBuffer", api.createMemoryBuffer) &&
        resolve(mfplat, "MFCreateSample", api.createSample) &&
        resolve(mfreadwrite, "MFCreateSinkWriterFromURL", api.createSinkWriterFromUrl);
    if (found) {
        resolve(mfplat, "MFCreateMFByteStreamOnStream", api.createByteStreamOnStream);
    }
    return found;
}

bool loadMediaFoundation() {
    return loadMediaFoundation(mediaFoundationApi());
}

MediaFoundationSession::MediaFoundationSession(MediaFoundationSession&& other) noexcept
    : shutdown_(std::exchange(other.shutdown_, nullptr)) {}

MediaFoundationSession& MediaFoundationSession::operator=(MediaFoundationSession&& other) noexcept {
    // Without this check a self-move would shut the framework down under its own holder.
    if (this != &other) {
        end();
        shutdown_ = std::exchange(other.shutdown_, nullptr);
    }
    return *this;
}

HRESULT MediaFoundationSession::start(Startup startup, Shutdown shutdown, ULONG version) {
    end();
    const HRESULT hr = startup(version, MFSTARTUP_FULL);
    // A failed start-up owes no shutdown: shutdown_ stays null and end does nothing.
    if (SUCCEEDED(hr)) {
        shutdown_ = shutdown;
    }
    return hr;
}

void MediaFoundationSession::end() {
    // The pointer is cleared before the call, so a later end, or the destructor, does not shut
    // down twice.
    if (Shutdown shutdown = std::exchange(shutdown_, nullptr)) {
        shutdown();
    }
}

}  // namespace zelk
