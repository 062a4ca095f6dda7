#pragma once

// mfapi.h first: with audioclient.h or other media headers before it, mingw's
// TIMECODE_SAMPLE and DDPIXELFORMAT definitions clash.
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>

namespace zelk {

// The Media Foundation entry points the program uses. The DLLs are loaded at
// run time from the system folder (never linked), so that a Windows edition
// without the media features still starts and records AVI.
struct MediaFoundationApi {
    HMODULE mfplat = nullptr;
    HMODULE mfreadwrite = nullptr;
    decltype(&::MFStartup) startup = nullptr;
    decltype(&::MFShutdown) shutdown = nullptr;
    decltype(&::MFCreateMediaType) createMediaType = nullptr;
    decltype(&::MFCreateAttributes) createAttributes = nullptr;
    decltype(&::MFCreateMemoryBuffer) createMemoryBuffer = nullptr;
    decltype(&::MFCreateSample) createSample = nullptr;
    decltype(&::MFCreateSinkWriterFromURL) createSinkWriterFromUrl = nullptr;
    // Not needed to record: without it the sink writer makes its file
    // itself. mingw's headers lack the declaration.
    HRESULT(WINAPI* createByteStreamOnStream)(IStream*, IMFByteStream**) = nullptr;
};

// The process's one table; filled by loadMediaFoundation and kept.
MediaFoundationApi& mediaFoundationApi();

// Loads "mfplat.dll" and "mfreadwrite.dll" from the system folder (each once
// per process) and resolves the entry points in the order of the table,
// stopping at the first one missing. True when every entry point was found;
// MFCreateMFByteStreamOnStream is looked up as well but may be missing.
bool loadMediaFoundation();

// The same on a given table: the loader tests drive.
bool loadMediaFoundation(MediaFoundationApi& api);

// One MFStartup, paired with its MFShutdown when the owner goes (or at end).
// Declared before every Media Foundation object that depends on it, so that
// they are all released first.
class MediaFoundationSession {
public:
    using Startup = decltype(&::MFStartup);
    using Shutdown = decltype(&::MFShutdown);

    MediaFoundationSession() = default;
    ~MediaFoundationSession() { end(); }
    MediaFoundationSession(MediaFoundationSession&& other) noexcept;
    MediaFoundationSession& operator=(MediaFoundationSession&& other) noexcept;
    MediaFoundationSession(const MediaFoundationSession&) = delete;
    MediaFoundationSession& operator=(const MediaFoundationSession&) = delete;

    // MFStartup with full start-up; on success the session holds it until
    // end. A session that was already started ends first.
    HRESULT start(Startup startup, Shutdown shutdown, ULONG version);
    bool started() const { return shutdown_ != nullptr; }
    // MFShutdown, once, when started.
    void end();

private:
    Shutdown shutdown_ = nullptr;
};

// MF_VERSION of the Windows 7 SDK and later (MF_SDK_VERSION 2, MF_API_VERSION 0x70).
constexpr ULONG kMediaFoundationVersion = 0x20070;

}  // namespace zelk
