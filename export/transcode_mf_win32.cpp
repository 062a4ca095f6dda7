/*
 * Re-encodes one time range of a media file through a Media Foundation source reader and sink
 * writer, whose entry points are resolved at run time. An attempt runs in a fixed order: start the
 * framework, open reader and writer, pair the first video and first audio stream, set the writer's
 * input types, begin writing, seek, copy samples, finalise. Failures travel up as HRESULTs, while
 * a thread-local string keeps the innermost failed call for the log. The outer function holds a
 * COM apartment around the attempts, deletes the output of a failed one and may repeat it without
 * hardware transforms.
 */
#include "export/transcode_mf_win32.h"

#include "base/diagnostics_log.h"
#include "base/ticks.h"
#include "encoders/media_foundation_win32.h"

#include <mferror.h>
#include <propvarutil.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

namespace zelk {

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT32 kVideoBitRate = 1'250'000;
// Bytes, not bits as in the video rate above: 96 000 / 8 = 12 000.
constexpr UINT32 kAacBytesPerSecond = 12'000;  // 96 kbit/s
// Bounds the stream scan in attempt(); a stream with index 32 or higher is not looked at.
constexpr DWORD kMaxSourceStreams = 32;

struct Modules {
    HMODULE mfplat = nullptr;
    HMODULE mfreadwrite = nullptr;
};

// Only the system folder is searched, so a planted DLL is never loaded.
const Modules& transcodeModules() {
    // Concurrent first callers wait for the one load. A module that failed to load stays null for
    // the rest of the process, since nothing retries it.
    static Modules modules;
    static std::once_flag once;
    std::call_once(once, [] {
        modules.mfplat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        modules.mfreadwrite =
            LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    });
    return modules;
}

// Casts the export to the type of the table's slot. A null module or a missing export leaves the
// slot null and returns false, which stops the && chain in lookUpTranscodeApi at the first gap.
template <typename Function>
bool resolve(HMODULE module, const char* name, Function& function) {
    function =
        module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
    return function != nullptr;
}

// Balances CoInitializeEx with CoUninitialize on the same thread. S_FALSE, for a thread already
// initialised, is a success and needs its own CoUninitialize; a thread already in a
// single-threaded apartment gives a failure, which must not be balanced. Declare it before any COM
// object so that it is destroyed after them.
class Apartment {
public:
    Apartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    bool entered() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

// One source stream chosen for the output. source is its index in the reader and writer its index
// in the sink writer, and the two can differ. current is the decoded type the reader settled on,
// later used as the writer's input type. done means that no more samples are wanted.
struct TakenStream {
    LONG source = -1;  // −1: none
    DWORD writer = 0;
    ComPtr<IMFMediaType> current;
    bool done = false;
};

// The innermost call of the current attempt that failed, for the log.
thread_local const char* failedCall = nullptr;

// Evaluates the expression once and returns its failure from the enclosing function. The text is
// recorded only while failedCall is null, so the innermost of several nested uses wins as the
// failure passes outwards. A function that returns a result directly leaves the naming to its
// caller's expression.
#define RETURN_IF_FAILED(expression)      \
    do {                                  \
        const HRESULT hr_ = (expression); \
        if (FAILED(hr_)) {                \
            if (!failedCall) {            \
                failedCall = #expression; \
            }                             \
            return hr_;                   \
        }                                 \
    } while (false)

HRESULT newType(const TranscodeApi& api, const GUID& major, const GUID& subtype,
                ComPtr<IMFMediaType>& type) {
    type.Reset();
    RETURN_IF_FAILED(api.createMediaType(type.GetAddressOf()));
    RETURN_IF_FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, major));
    return type->SetGUID(MF_MT_SUBTYPE, subtype);
}

// Media Foundation keeps such pairs in one 64-bit attribute with the first number in the high
// half: packed(30, 1) is (30 << 32) | 1, a rate of 30 frames per 1 second.
UINT64 packed(UINT32 high, UINT32 low) {
    return (static_cast<UINT64>(high) << 32) | low;
}

// Builds the encoder's type from the decoded one. The frame size is copied in its packed form, so
// the picture is not scaled, and a source type without a size fails the attempt.
HRESULT fillVideoOutput(IMFMediaType& current, IMFMediaType& output) {
    UINT64 size = 0;
    RETURN_IF_FAILED(current.GetUINT64(MF_MT_FRAME_SIZE, &size));
    RETURN_IF_FAILED(output.SetUINT64(MF_MT_FRAME_SIZE, size));
    UINT64 rate = 0;
    // A missing rate, or one with a zero numerator or denominator, is replaced by 30/1 instead of
    // failing.
    if (FAILED(current.GetUINT64(MF_MT_FRAME_RATE, &rate)) || (rate >> 32) == 0 ||
        (rate & 0xFFFFFFFF) == 0) {
        rate = packed(30, 1);
    }
    RETURN_IF_FAILED(output.SetUINT64(MF_MT_FRAME_RATE, rate));
    RETURN_IF_FAILED(output.SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, packed(1, 1)));
    RETURN_IF_FAILED(output.SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
    return output.SetUINT32(MF_MT_AVG_BITRATE, kVideoBitRate);
}

// Carries the decoded channel count and sample rate over to the encoder's type; 2 channels and 48
// 000 Hz stand in only when the attribute cannot be read.
HRESULT fillAudioOutput(IMFMediaType& current, IMFMediaType& output) {
    UINT32 channels = 0;
    if (FAILED(current.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels))) {
        channels = 2;
    }
    UINT32 rate = 0;
    if (FAILED(current.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate))) {
        rate = 48'000;
    }
    RETURN_IF_FAILED(output.SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16));
    RETURN_IF_FAILED(output.SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels));
    RETURN_IF_FAILED(output.SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate));
    RETURN_IF_FAILED(output.SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kAacBytesPerSecond));
    return output.SetUINT32(MF_MT_AAC_PAYLOAD_TYPE, 0);
}

// Selects source stream i, gives it its decoded output type and adds the
// matching encoded stream to the writer.
HRESULT takeStream(const TranscodeApi& api, IMFSourceReader& reader, IMFSinkWriter& writer, DWORD i,
                   const GUID& major, bool video, TakenStream& taken) {
    RETURN_IF_FAILED(reader.SetStreamSelection(i, TRUE));
    ComPtr<IMFMediaType> readerType;
    RETURN_IF_FAILED(
        newType(api, major, video ? MFVideoFormat_NV12 : MFAudioFormat_PCM, readerType));
    if (!video) {
        RETURN_IF_FAILED(readerType->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16));
    }
    ComPtr<IMFMediaType> writerType;
    RETURN_IF_FAILED(
        newType(api, major, video ? MFVideoFormat_H264 : MFAudioFormat_AAC, writerType));

    // The second try reuses readerType with only its subtype replaced. Audio has no second choice:
    // a refused PCM type fails the attempt.
    HRESULT set = reader.SetCurrentMediaType(i, nullptr, readerType.Get());
    if (FAILED(set) && video) {
        RETURN_IF_FAILED(readerType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32));
        set = reader.SetCurrentMediaType(i, nullptr, readerType.Get());
    }
    RETURN_IF_FAILED(set);
    // The type requested above was partial, without frame size or sample rate. The reader
    // completes it, and both the encoder's type and the writer's input type need the complete one.
    RETURN_IF_FAILED(reader.GetCurrentMediaType(i, taken.current.GetAddressOf()));
    RETURN_IF_FAILED(video ? fillVideoOutput(*taken.current.Get(), *writerType.Get())
                           : fillAudioOutput(*taken.current.Get(), *writerType.Get()));
    RETURN_IF_FAILED(writer.AddStream(writerType.Get(), &taken.writer));
    taken.source = static_cast<LONG>(i);
    return S_OK;
}

// The source's length in 100 ns, 0 when the reader does not tell.
LONGLONG sourceDuration(IMFSourceReader& reader) {
    PROPVARIANT value;
    PropVariantInit(&value);
    LONGLONG duration = 0;
    // The length arrives as VT_UI8; a variant of another type counts as not told.
    if (SUCCEEDED(reader.GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION,
                                                  &value)) &&
        value.vt == VT_UI8) {
        duration = static_cast<LONGLONG>(value.uhVal.QuadPart);
    }
    PropVariantClear(&value);
    return duration;
}

// Takes samples from whichever stream comes next and hands them to the matching writer stream
// until both are done. Times are the source's on reading and relative to the start on writing:
// with start 50 000 000 (5 s), a sample at 70 000 000 is written at 20 000 000.
HRESULT copySamples(IMFSourceReader& reader, IMFSinkWriter& writer, TakenStream& video,
                    TakenStream& audio, LONGLONG start, LONGLONG end, ExportControl& control,
                    bool& wroteVideo) {
    // An open-ended range measures progress against the source's length. If that is 0, the test
    // progressEnd > start below fails, which leaves the progress alone and avoids a division by
    // zero.
    const LONGLONG progressEnd =
        end != std::numeric_limits<LONGLONG>::max() ? end : sourceDuration(reader);
    while (!(video.done && audio.done)) {
        // Checked once per sample. E_ABORT takes the same way out as a failure: the writer is not
        // finalised and the output is deleted.
        if (control.cancelRequested) {
            return E_ABORT;
        }
        DWORD index = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        const HRESULT read = reader.ReadSample(MF_SOURCE_READER_ANY_STREAM, 0, &index, &flags,
                                               &time, sample.GetAddressOf());
        // Tested before FAILED(read), because this code is itself a failure code but here means a
        // normal end.
        if (read == MF_E_END_OF_STREAM) {
            break;
        }
        const bool isVideo = static_cast<LONG>(index) == video.source;
        const bool isAudio = static_cast<LONG>(index) == audio.source;
        // Only taken streams are selected, so a sample that belongs to neither is treated as an
        // error.
        if (FAILED(read) || !(isVideo || isAudio) || (flags & MF_SOURCE_READERF_ERROR)) {
            return E_FAIL;
        }
        TakenStream& stream = isVideo ? video : audio;
        // The end is exclusive: a sample at exactly that time is left out. Deselecting the stream
        // keeps the any-stream read from delivering more of it while the other stream runs on.
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || time >= end) {
            stream.done = true;
            reader.SetStreamSelection(index, FALSE);
            continue;
        }
        // A read can succeed without a sample, for example on a stream tick. A seek may also land
        // before the start, so early samples are still dropped here.
        if (!sample || time < start) {
            continue;
        }
        RETURN_IF_FAILED(sample->SetSampleTime(time - start));
        RETURN_IF_FAILED(writer.WriteSample(stream.writer, sample.Get()));
        if (isVideo) {
            wroteVideo = true;
            // With start 50 000 000, progressEnd 250 000 000 and a sample at 100 000 000 this
            // gives 50 000 000 * 1000 / 200 000 000 = 250. The cap holds for samples later than
            // the length the source told.
            if (progressEnd > start) {
                control.progressPermille = static_cast<std::int32_t>(
                    std::min<LONGLONG>(1000, (time - start) * 1000 / (progressEnd - start)));
            }
        }
    }
    return S_OK;
}

HRESULT attempt(const TranscodeApi& api, const EncodeRequest& request, bool hardware,
                ExportControl& control) {
    // MFShutdown when the attempt ends, after every object below is released.
    MediaFoundationSession framework;
    RETURN_IF_FAILED(framework.start(api.startup, api.shutdown, MF_VERSION));

    ComPtr<IMFAttributes> attributes;
    RETURN_IF_FAILED(api.createAttributes(attributes.GetAddressOf(), 2));
    // The attributes go to the sink writer only; the reader is opened without any.
    if (hardware) {
        RETURN_IF_FAILED(attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1));
    }
    ComPtr<IMFSourceReader> reader;
    RETURN_IF_FAILED(
        api.createSourceReaderFromUrl(request.source.c_str(), nullptr, reader.GetAddressOf()));
    // Everything is deselected first, and takeStream turns its stream back on, so further video,
    // audio or other streams are not decoded.
    RETURN_IF_FAILED(reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE));
    ComPtr<IMFSinkWriter> writer;
    RETURN_IF_FAILED(api.createSinkWriterFromUrl(request.output.c_str(), nullptr, attributes.Get(),
                                                 writer.GetAddressOf()));

    TakenStream video;
    TakenStream audio;
    for (DWORD i = 0; i < kMaxSourceStreams; ++i) {
        ComPtr<IMFMediaType> native;
        // A failure here is taken as the end of the stream list.
        if (FAILED(reader->GetNativeMediaType(i, 0, native.GetAddressOf()))) {
            break;
        }
        GUID major = GUID_NULL;
        RETURN_IF_FAILED(native->GetMajorType(&major));
        if (major == MFMediaType_Video && video.source < 0) {
            RETURN_IF_FAILED(takeStream(api, *reader.Get(), *writer.Get(), i, major, true, video));
        } else if (major == MFMediaType_Audio && audio.source < 0) {
            RETURN_IF_FAILED(takeStream(api, *reader.Get(), *writer.Get(), i, major, false, audio));
        }
    }
    if (video.source < 0) {
        failedCall = "no video stream in the source";
        return E_INVALIDARG;
    }
    // Without audio the loop in copySamples must be able to end on video alone.
    audio.done = audio.source < 0;
    // Input types can be set only once AddStream has given the stream indexes, and must be in
    // place before BeginWriting.
    RETURN_IF_FAILED(writer->SetInputMediaType(video.writer, video.current.Get(), nullptr));
    if (audio.source >= 0) {
        RETURN_IF_FAILED(writer->SetInputMediaType(audio.writer, audio.current.Get(), nullptr));
    }
    RETURN_IF_FAILED(writer->BeginWriting());

    const LONGLONG start = static_cast<LONGLONG>(request.startSeconds) * kTicksPerSecond;
    // An end of 0 means no end. The largest LONGLONG stands for it, and copySamples recognises
    // that value when it chooses the progress scale.
    const LONGLONG end = request.endSeconds == 0
                             ? std::numeric_limits<LONGLONG>::max()
                             : static_cast<LONGLONG>(request.endSeconds) * kTicksPerSecond;
    if (request.startSeconds != 0) {
        // A VT_I8 variant owns no memory, so it needs no PropVariantClear.
        PROPVARIANT position;
        PropVariantInit(&position);
        position.vt = VT_I8;
        position.hVal.QuadPart = start;
        // Not checked: without the seek the samples before the start are
        // dropped all the same.
        reader->SetCurrentPosition(GUID_NULL, position);
    }

    bool wroteVideo = false;
    RETURN_IF_FAILED(
        copySamples(*reader.Get(), *writer.Get(), video, audio, start, end, control, wroteVideo));
    RETURN_IF_FAILED(writer->Finalize());
    // A range that held only audio, or nothing, counts as failed although the file was finalised;
    // the caller then deletes it.
    if (!wroteVideo) {
        failedCall = "no video sample in the range";
        return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace

// On false the table may be partly filled, so its entries may be used only after true.
bool lookUpTranscodeApi(TranscodeApi& api) {
    const Modules& modules = transcodeModules();
    return resolve(modules.mfplat, "MFStartup", api.startup) &&
           resolve(modules.mfplat, "MFShutdown", api.shutdown) &&
           resolve(modules.mfplat, "MFCreateMediaType", api.createMediaType) &&
           resolve(modules.mfplat, "MFCreateAttributes", api.createAttributes) &&
           resolve(modules.mfreadwrite, "MFCreateSourceReaderFromURL",
                   api.createSourceReaderFromUrl) &&
           resolve(modules.mfreadwrite, "MFCreateSinkWriterFromURL", api.createSinkWriterFromUrl);
}

LONGLONG mediaDurationWithMediaFoundation(const std::wstring& path) {
    // Destruction runs in reverse: the reader is released first, then the framework session ends,
    // then the apartment is left.
    Apartment apartment;
    TranscodeApi api;
    MediaFoundationSession framework;
    // The order of these tests matters: the session starts with entry points that the lookup has
    // just filled in.
    if (!apartment.entered() || !lookUpTranscodeApi(api) ||
        FAILED(framework.start(api.startup, api.shutdown, MF_VERSION))) {
        return 0;
    }
    ComPtr<IMFSourceReader> reader;
    if (FAILED(api.createSourceReaderFromUrl(path.c_str(), nullptr, reader.GetAddressOf()))) {
        return 0;
    }
    return sourceDuration(*reader.Get());
}

bool transcodeWithMediaFoundation(const EncodeRequest& request, bool hardware,
                                  ExportControl& control) {
    return transcodeWithMediaFoundation(request, hardware, control, lookUpTranscodeApi);
}

bool transcodeWithMediaFoundation(const EncodeRequest& request, bool hardware,
                                  ExportControl& control,
                                  const std::function<bool(TranscodeApi&)>& load) {
    Apartment apartment;
    if (!apartment.entered()) {
        return false;
    }
    const auto once = [&](bool withHardware) {
        TranscodeApi api;
        HRESULT hr = E_NOTIMPL;
        // Set before the load, so that a false return is logged as a loading failure with
        // E_NOTIMPL; cleared afterwards, because RETURN_IF_FAILED records only into a null
        // pointer.
        failedCall = "loading mfplat.dll and mfreadwrite.dll";
        // An exception becomes a failed HRESULT, so the clean-up, the log entry and the second try
        // still take place.
        try {
            if (load(api)) {
                failedCall = nullptr;
                hr = attempt(api, request, withHardware, control);
            }
        } catch (...) {
            failedCall = "an exception";
            hr = E_UNEXPECTED;
        }
        if (FAILED(hr)) {
            // By now attempt() has returned and released its writer, which would otherwise still
            // hold the file open.
            DeleteFileW(request.output.c_str());
            logEvent("export.transcode.failed", {logFlag("hardware", withHardware),
                                                 LogField{"call", failedCall ? failedCall : ""},
                                                 logCode("code", static_cast<std::uint32_t>(hr))});
        } else {
            logEvent("export.transcode.done", {logFlag("hardware", withHardware)});
        }
        return SUCCEEDED(hr);
    };
    if (once(hardware)) {
        return true;
    }
    // The second try starts again from the beginning of the range, but only if the first one used
    // hardware and the user has not cancelled.
    return hardware && !control.cancelRequested && once(false);
}

}  // namespace zelk
