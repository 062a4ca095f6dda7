#pragma once

// mfapi.h first (see encoders/media_foundation_win32.h).
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <functional>

#include "export/export_job.h"

namespace zelk {

// The transcode's own Media Foundation entry points, looked up on every call.
struct TranscodeApi {
    decltype(&::MFStartup) startup = nullptr;
    decltype(&::MFShutdown) shutdown = nullptr;
    decltype(&::MFCreateMediaType) createMediaType = nullptr;
    decltype(&::MFCreateAttributes) createAttributes = nullptr;
    decltype(&::MFCreateSourceReaderFromURL) createSourceReaderFromUrl = nullptr;
    decltype(&::MFCreateSinkWriterFromURL) createSinkWriterFromUrl = nullptr;
};

// Loads "mfplat.dll" and "mfreadwrite.dll" from the system folder (once per
// process, never unloaded) and looks the six entry points up; false when a
// module or an entry point is missing.
bool lookUpTranscodeApi(TranscodeApi& api);

// Reads the source with the source reader (decoded to NV12, or RGB32 when the
// decoder refuses it, and 16-bit PCM) and writes H.264 at 1 250 000 bit/s and
// AAC at 96 kbit/s with the sink writer, cut to the range: samples before the
// start are dropped, the others shifted by it; a stream ends at the end time
// or its end of stream. With hardware, hardware transforms are tried first
// and a failed attempt is repeated without them. True when at least one
// video sample was written and the file finalised; on false the output has
// been deleted.
bool transcodeWithMediaFoundation(const EncodeRequest& request, bool hardware,
                                  ExportControl& control);

// The length of a media file in 100 ns as the source reader tells it; 0 when
// it cannot be read.
LONGLONG mediaDurationWithMediaFoundation(const std::wstring& path);

// The same with the entry points of load (fakes in tests).
bool transcodeWithMediaFoundation(const EncodeRequest& request, bool hardware,
                                  ExportControl& control,
                                  const std::function<bool(TranscodeApi&)>& load);

}  // namespace zelk
