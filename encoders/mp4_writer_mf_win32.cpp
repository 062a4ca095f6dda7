/*
 * Records NV12 frames and PCM audio into an H.264/AAC MP4 through a Media Foundation sink writer.
 * startFramework has to succeed first, since it fills the table of entry points that the rest
 * calls. create then tries containers and kinds of file in order of preference until one accepts
 * BeginWriting, which sets begun_ and opens the way for samples. Video and audio both pass through
 * writeSample, which copies each into a buffer of its own and checks the file for failures before
 * handing it on. finalize ends a recording and reports errors, while release ends one silently;
 * both let go of the sink writer before they close the file beneath it.
 */
#include "encoders/mp4_writer_mf_win32.h"

#include <codecapi.h>
#include <mferror.h>
#include <mftransform.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelk {

using Microsoft::WRL::ComPtr;

namespace {

// The returned references point at GUID constants, so they stay valid after the call. A value
// without a case gives GUID_NULL.
const GUID& attributeKey(Mp4Attribute attribute) {
    switch (attribute) {
        case Mp4Attribute::MajorType:
            return MF_MT_MAJOR_TYPE;
        case Mp4Attribute::Subtype:
            return MF_MT_SUBTYPE;
        case Mp4Attribute::FrameSize:
            return MF_MT_FRAME_SIZE;
        case Mp4Attribute::FrameRate:
            return MF_MT_FRAME_RATE;
        case Mp4Attribute::PixelAspectRatio:
            return MF_MT_PIXEL_ASPECT_RATIO;
        case Mp4Attribute::InterlaceMode:
            return MF_MT_INTERLACE_MODE;
        case Mp4Attribute::AvgBitrate:
            return MF_MT_AVG_BITRATE;
        case Mp4Attribute::DefaultStride:
            return MF_MT_DEFAULT_STRIDE;
        case Mp4Attribute::AudioNumChannels:
            return MF_MT_AUDIO_NUM_CHANNELS;
        case Mp4Attribute::AudioSamplesPerSecond:
            return MF_MT_AUDIO_SAMPLES_PER_SECOND;
        case Mp4Attribute::AudioBitsPerSample:
            return MF_MT_AUDIO_BITS_PER_SAMPLE;
        case Mp4Attribute::AudioAvgBytesPerSecond:
            return MF_MT_AUDIO_AVG_BYTES_PER_SECOND;
        case Mp4Attribute::AacPayloadType:
            return MF_MT_AAC_PAYLOAD_TYPE;
        case Mp4Attribute::AacAudioProfileLevelIndication:
            return MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION;
        case Mp4Attribute::AudioBlockAlignment:
            return MF_MT_AUDIO_BLOCK_ALIGNMENT;
    }
    return GUID_NULL;
}

// Media type descriptions carry their GUIDs as plain numbers in the 64-bit value field; this turns
// such a number back into the real GUID. An unlisted number gives GUID_NULL.
const GUID& guidValue(std::uint64_t value) {
    switch (static_cast<Mp4Guid>(value)) {
        case Mp4Guid::MediaTypeVideo:
            return MFMediaType_Video;
        case Mp4Guid::MediaTypeAudio:
            return MFMediaType_Audio;
        case Mp4Guid::VideoFormatH264:
            return MFVideoFormat_H264;
        case Mp4Guid::VideoFormatNv12:
            return MFVideoFormat_NV12;
        case Mp4Guid::AudioFormatAac:
            return MFAudioFormat_AAC;
        case Mp4Guid::AudioFormatPcm:
            return MFAudioFormat_PCM;
    }
    return GUID_NULL;
}

// The key decides the width of the stored value. Frame size, frame rate and aspect ratio are two
// 32-bit halves packed into 64 bits, so 1920 × 1080 is (1920 << 32) | 1080. A new attribute of
// that kind has to join those cases, because the default branch keeps only the low 32 bits.
HRESULT setAttribute(IMFMediaType& type, const Mp4AttributeValue& entry) {
    const GUID& key = attributeKey(entry.attribute);
    switch (entry.attribute) {
        case Mp4Attribute::MajorType:
        case Mp4Attribute::Subtype:
            return type.SetGUID(key, guidValue(entry.value));
        case Mp4Attribute::FrameSize:
        case Mp4Attribute::FrameRate:
        case Mp4Attribute::PixelAspectRatio:
            return type.SetUINT64(key, entry.value);
        default:
            return type.SetUINT32(key, static_cast<UINT32>(entry.value));
    }
}

// Unlocks a locked media buffer on every way out, also when filling it raised.
class BufferLock {
public:
    // The buffer must already be locked, and the caller's own reference has to outlive this
    // object, as none is taken here.
    explicit BufferLock(IMFMediaBuffer* buffer) : buffer_(buffer) {}
    ~BufferLock() {
        if (buffer_) {
            buffer_->Unlock();
        }
    }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

    // The pointer is cleared before Unlock runs, so the destructor does not unlock a second time
    // even when Unlock fails. It may be called once only: a second call would go through a null
    // pointer.
    HRESULT unlock() { return std::exchange(buffer_, nullptr)->Unlock(); }

private:
    IMFMediaBuffer* buffer_;
};

// Counted in wchar_t with the terminating null, so the longest value that fits has 511 characters.
constexpr UINT32 kAttributeTextUnits = 512;

}  // namespace

Mp4WriterMediaFoundation::Mp4WriterMediaFoundation(const MediaFoundationApi& api,
                                                   std::function<bool()> load, FileFlush flush)
    : api_(api), load_(std::move(load)), flush_(std::move(flush)) {}

Mp4WriterMediaFoundation::~Mp4WriterMediaFoundation() {
    // Runs before the members are destroyed, so the sink writer and the file are gone by the time
    // framework_ shuts Media Foundation down.
    release();
}

HResult Mp4WriterMediaFoundation::enterThread() {
    // S_FALSE, for a thread that is already initialized, is a success too and needs its own
    // leaveThread. A failure such as RPC_E_CHANGED_MODE must not be balanced by one.
    return static_cast<HResult>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void Mp4WriterMediaFoundation::leaveThread() {
    CoUninitialize();
}

HResult Mp4WriterMediaFoundation::startFramework() {
    // Loading comes first because it fills api_, from which the startup and shutdown entries are
    // read just below. An empty load_ counts as a failed load.
    if (!load_ || !load_()) {
        return static_cast<HResult>(E_NOTIMPL);
    }
    return static_cast<HResult>(
        framework_.start(api_.startup, api_.shutdown, kMediaFoundationVersion));
}

ComPtr<IMFMediaType> Mp4WriterMediaFoundation::buildType(const Mp4MediaType& description) const {
    ComPtr<IMFMediaType> type;
    HRESULT hr = api_.createMediaType(&type);
    // A success that delivers no object is turned into a failure, since the loop below
    // dereferences the pointer.
    if (SUCCEEDED(hr) && !type) {
        hr = E_POINTER;
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMediaProcessing);
    for (const Mp4AttributeValue& entry : description) {
        throwIfFailed(static_cast<HResult>(setAttribute(*type.Get(), entry)),
                      kMessageMediaProcessing);
    }
    return type;
}

void Mp4WriterMediaFoundation::create(const std::wstring& path, std::int32_t width,
                                      std::int32_t height, std::int32_t fps, bool hasAudio,
                                      bool hardware) {
    // Fragments first, so that a crash leaves a playable file; a system that
    // refuses that container (before Windows 8 the sink writer cannot be
    // made with it; an encoder whose output the fragment sink cannot take
    // fails at BeginWriting) writes the plain MP4 as before. Either goes
    // into a file of the writer's own that is made durable once a second,
    // so that a power cut loses no more than the last moments; where Media
    // Foundation cannot write into it, the sink writer makes the file itself.
    struct Attempt {
        bool fragmented;
        bool ownFile;
    };
    std::vector<Attempt> attempts;
    for (const bool fragmented : {true, false}) {
        // With byte stream support the order is fragmented in an own file, fragmented by path,
        // plain in an own file, plain by path; without it only the two by path remain. Keeping the
        // fragments thus ranks above keeping the own file.
        if (api_.createByteStreamOnStream) {
            attempts.push_back({fragmented, true});
        }
        attempts.push_back({fragmented, false});
    }
    // No end condition is needed: the list holds at least two attempts, and the last one either
    // returns or rethrows.
    for (std::size_t i = 0;; ++i) {
        try {
            createWith(path, width, height, fps, hasAudio, hardware, attempts[i].fragmented,
                       attempts[i].ownFile);
            return;
        } catch (const Failure&) {
            // Only a failure that another container or kind of file might cure leads to the next
            // attempt; a missing encoder, for example, is reported at once. begun_ can be true
            // here only when the attribute store failed before createWith reached release(), with
            // an earlier recording still running.
            if (begun_ || !containerRefused_ || i + 1 == attempts.size()) {
                throw;
            }
        }
    }
}

void Mp4WriterMediaFoundation::openOwnFile(const std::wstring& path, IMFByteStream** byteStream) {
    DurableFileStream* made = nullptr;
    if (const DWORD error = DurableFileStream::open(path, flush_, made)) {
        // The file itself cannot be made: no other way of writing it helps.
        containerRefused_ = false;
        throwIfFailed(static_cast<HResult>(HRESULT_FROM_WIN32(error)), kMessageMp4CreateFailed);
    }
    // Attach adopts the pointer without another AddRef, so file_ takes over the reference held
    // through made.
    file_.Attach(made);
    // containerRefused_ is still true from createWith at this point, so a failure to wrap the
    // stream moves create on to its next attempt.
    HRESULT hr = api_.createByteStreamOnStream(file_.Get(), byteStream);
    if (SUCCEEDED(hr) && !*byteStream) {
        hr = E_POINTER;
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMp4CreateFailed);
}

void Mp4WriterMediaFoundation::createWith(const std::wstring& path, std::int32_t width,
                                          std::int32_t height, std::int32_t fps, bool hasAudio,
                                          bool hardware, bool fragmented, bool ownFile) {
    // Without the attribute store the writer still works, only without the
    // low-latency mode, the hardware request, the fragments and a file of its
    // own (whose container only the attributes can name).
    ComPtr<IMFAttributes> attributes;
    // Four is the most this function sets: low latency, hardware, container and fragment duration.
    if (SUCCEEDED(api_.createAttributes(&attributes, 4)) && attributes) {
        attributes->SetUINT32(MF_LOW_LATENCY, TRUE);
        if (hardware) {
            attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, TRUE);
        }
        if (fragmented) {
            attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, kContainerFragmentedMp4);
            // The duration is in units of 100 ns, so 5,000,000 is half a second. That lies below
            // the one-second key-frame spacing, so each key frame comes late enough to start a
            // fragment.
            attributes->SetUINT64(kMpeg4SinkMinFragmentDuration, kMinFragmentDuration);
        } else if (ownFile) {
            attributes->SetGUID(MF_TRANSCODE_CONTAINERTYPE, kContainerMp4);
        }
    } else {
        attributes.Reset();
        if (fragmented || ownFile) {
            // Marked as refused so that create goes on to the attempts that ask for less; the
            // plain one by path carries on with null attributes.
            containerRefused_ = true;
            throwIfFailed(static_cast<HResult>(E_OUTOFMEMORY), kMessageMp4CreateFailed);
        }
    }

    // Drops what a failed attempt left behind, or completes an earlier recording, before the path
    // is opened again.
    release();
    width_ = width;
    height_ = height;
    hasAudio_ = hasAudio;

    // Without a file of its own the container follows from the extension
    // (".partial.mp4" gives MP4) unless the attributes ask for fragments.
    containerRefused_ = fragmented || ownFile;
    ComPtr<IMFByteStream> byteStream;
    if (ownFile) {
        openOwnFile(path, &byteStream);
    }
    // Exactly one of path and byte stream is given: the path is null when the stream of the own
    // file is the target.
    HRESULT hr = api_.createSinkWriterFromUrl(ownFile ? nullptr : path.c_str(), byteStream.Get(),
                                              attributes.Get(), &sinkWriter_);
    if (SUCCEEDED(hr) && !sinkWriter_) {
        hr = E_POINTER;
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMp4CreateFailed);
    // From here to BeginWriting a failure concerns the streams or encoders, which another
    // container would not change, so create gives up on it.
    containerRefused_ = false;

    // The output types describe what is stored in the file. Each stream has to be added first,
    // because AddStream yields the index that SetInputMediaType and WriteSample need.
    ComPtr<IMFMediaType> h264 = buildType(h264OutputType(width, height, fps));
    throwIfFailed(static_cast<HResult>(sinkWriter_->AddStream(h264.Get(), &videoStream_)),
                  kMessageH264StreamFailed);
    if (hasAudio) {
        ComPtr<IMFMediaType> aac = buildType(aacOutputType());
        throwIfFailed(static_cast<HResult>(sinkWriter_->AddStream(aac.Get(), &audioStream_)),
                      kMessageAacStreamFailed);
    }

    // The encoder's key-frame interval: one a second, where each fragment
    // can start. An encoder without the setting keeps its own.
    ComPtr<IMFAttributes> encoding;
    if (fragmented && SUCCEEDED(api_.createAttributes(&encoding, 1)) && encoding) {
        // The interval is counted in frames, so fps of them make one second: 30 at 30 fps.
        encoding->SetUINT32(CODECAPI_AVEncMPVGOPSize, static_cast<UINT32>(fps));
    } else {
        encoding.Reset();
    }
    ComPtr<IMFMediaType> nv12 = buildType(nv12InputType(width, height, fps));
    // Here the sink writer looks for an encoder that turns NV12 into the H.264 type given above,
    // so a failure is reported as a missing encoder.
    throwIfFailed(static_cast<HResult>(
                      sinkWriter_->SetInputMediaType(videoStream_, nv12.Get(), encoding.Get())),
                  kMessageH264EncoderUnavailable);
    if (hasAudio) {
        ComPtr<IMFMediaType> pcm = buildType(pcmInputType());
        throwIfFailed(
            static_cast<HResult>(sinkWriter_->SetInputMediaType(audioStream_, pcm.Get(), nullptr)),
            kMessageAacEncoderUnavailable);
    }

    containerRefused_ = fragmented || ownFile;
    throwIfFailed(static_cast<HResult>(sinkWriter_->BeginWriting()), kMessageMp4BeginFailed);
    containerRefused_ = false;
    // Set only after every step has succeeded, so begun_ means that the streams are configured and
    // samples are accepted.
    begun_ = true;
    fragmented_ = fragmented;
}

HRESULT Mp4WriterMediaFoundation::fileFailure() {
    const DWORD error = file_ ? file_->failure() : 0;
    // For example, error 112 (disk full) becomes 0x80070070. Without an own file the answer is
    // S_OK.
    return error != 0 ? HRESULT_FROM_WIN32(error) : S_OK;
}

void Mp4WriterMediaFoundation::closeFile() {
    if (file_) {
        // Closed explicitly, because Reset gives up only this reference and others may still
        // exist.
        file_->close();
        file_.Reset();
    }
}

std::wstring encoderDescription(IMFAttributes& attributes, bool& hasHardwareUrl) {
    std::wstring text;
    wchar_t buffer[kAttributeTextUnits];
    for (const GUID* key : {&MFT_ENUM_HARDWARE_URL_Attribute, &kMftEnumHardwareVendorIdAttribute,
                            &MFT_FRIENDLY_NAME_Attribute}) {
        UINT32 length = 0;
        if (SUCCEEDED(attributes.GetString(*key, buffer, kAttributeTextUnits, &length))) {
            // The clamp keeps the append within the buffer, leaving out its last place, which is
            // the terminator's.
            text.append(buffer, std::min(length, kAttributeTextUnits - 1));
        }
    }
    UINT32 urlLength = 0;
    // Asked for separately from the text, so that a URL too long for the buffer still counts as
    // present.
    hasHardwareUrl =
        SUCCEEDED(attributes.GetStringLength(MFT_ENUM_HARDWARE_URL_Attribute, &urlLength)) &&
        urlLength != 0;
    if (!text.empty()) {
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    }
    return text;
}

// Walks the transforms of the video stream until one can be identified. Whatever prevents that, be
// it no writer, no IMFSinkWriterEx or an unknown encoder, ends in H264Windows.
EncoderKind Mp4WriterMediaFoundation::encoder() {
    ComPtr<IMFSinkWriterEx> writerEx;
    if (!sinkWriter_ || FAILED(sinkWriter_.As(&writerEx)) || !writerEx) {
        return EncoderKind::H264Windows;
    }
    for (DWORD index = 0; index < kMaxEncoderTransforms; ++index) {
        GUID category = GUID_NULL;
        ComPtr<IMFTransform> transform;
        // An index past the last transform fails, which ends the search before the limit.
        if (FAILED(writerEx->GetTransformForStream(videoStream_, index, &category, &transform))) {
            return EncoderKind::H264Windows;
        }
        // The chain may also hold other transforms, such as colour converters, which say nothing
        // about the encoder.
        if (category != MFT_CATEGORY_VIDEO_ENCODER || !transform) {
            continue;
        }
        ComPtr<IMFAttributes> attributes;
        if (FAILED(transform->GetAttributes(&attributes)) || !attributes) {
            continue;
        }
        bool hasHardwareUrl = false;
        const std::wstring text = encoderDescription(*attributes.Get(), hasHardwareUrl);
        if (const std::optional<EncoderKind> kind = encoderKindOf(text, hasHardwareUrl)) {
            return *kind;
        }
    }
    return EncoderKind::H264Windows;
}

void Mp4WriterMediaFoundation::writeSample(DWORD stream, DWORD size, const SampleFill& fill,
                                           std::int64_t time, std::int64_t duration) {
    if (!sinkWriter_ || !begun_) {
        throwIfFailed(static_cast<HResult>(MF_E_NOT_INITIALIZED), kMessageMediaProcessing);
    }
    // Each sample gets a new buffer, since the sink writer may still hold earlier ones while it
    // encodes.
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = api_.createMemoryBuffer(size, &buffer);
    if (SUCCEEDED(hr) && !buffer) {
        hr = E_POINTER;
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMediaProcessing);

    BYTE* bytes = nullptr;
    DWORD maxLength = 0;
    throwIfFailed(static_cast<HResult>(buffer->Lock(&bytes, &maxLength, nullptr)),
                  kMessageMediaProcessing);
    {
        // The guard begins only after Lock has succeeded, so a failed Lock is not followed by an
        // Unlock.
        BufferLock lock(buffer.Get());
        // Checked before fill, which is told to write size bytes.
        if (!bytes || maxLength < size) {
            throwIfFailed(static_cast<HResult>(MF_E_BUFFERTOOSMALL), kMessageMediaProcessing);
        }
        fill(bytes, size);
        throwIfFailed(static_cast<HResult>(lock.unlock()), kMessageMediaProcessing);
    }
    // A new buffer has a current length of 0, so without this the sample would count as empty.
    throwIfFailed(static_cast<HResult>(buffer->SetCurrentLength(size)), kMessageMediaProcessing);

    ComPtr<IMFSample> sample;
    hr = api_.createSample(&sample);
    if (SUCCEEDED(hr) && !sample) {
        hr = E_POINTER;
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMediaProcessing);
    throwIfFailed(static_cast<HResult>(sample->AddBuffer(buffer.Get())), kMessageMediaProcessing);
    // Times are in units of 100 ns: one second is 10,000,000, and a frame at 30 fps lasts about
    // 333,333.
    throwIfFailed(static_cast<HResult>(sample->SetSampleTime(time)), kMessageMediaProcessing);
    throwIfFailed(static_cast<HResult>(sample->SetSampleDuration(duration)),
                  kMessageMediaProcessing);
    // A write or flush of the file that failed since the last sample (a full
    // disk, a lost drive) ends the recording with its own code.
    throwIfFailed(static_cast<HResult>(fileFailure()), kMessageMp4WriteFailed);
    hr = sinkWriter_->WriteSample(stream, sample.Get());
    // The file may have failed during this very call, and its own code says more than the sink
    // writer's.
    if (FAILED(hr) && FAILED(fileFailure())) {
        hr = fileFailure();
    }
    throwIfFailed(static_cast<HResult>(hr), kMessageMp4WriteFailed);
}

void Mp4WriterMediaFoundation::writeVideo(const SampleFill& fill, std::int64_t time,
                                          std::int64_t duration) {
    // The size follows from the dimensions given to create: 1920 × 1080 makes 3,110,400 bytes.
    writeSample(videoStream_, static_cast<DWORD>(nv12FrameBytes(width_, height_)), fill, time,
                duration);
}

void Mp4WriterMediaFoundation::writeAudio(std::int32_t count, const SampleFill& fill,
                                          std::int64_t time, std::int64_t duration) {
    // Without audio, audioStream_ holds 0 or the index from an earlier recording and could address
    // the video stream.
    if (!hasAudio_) {
        throwIfFailed(static_cast<HResult>(MF_E_INVALIDSTREAMNUMBER), kMessageMediaProcessing);
    }
    // Each unit of count takes 4 bytes, so 1024 gives 4096; this has to agree with pcmInputType().
    writeSample(audioStream_, static_cast<DWORD>(count) * 4, fill, time, duration);
}

void Mp4WriterMediaFoundation::finalize() {
    begun_ = false;
    // Moving the writer out, with begun_ already cleared, keeps a later release from finalizing
    // again, even when Finalize fails here.
    ComPtr<IMFSinkWriter> writer = std::move(sinkWriter_);
    HRESULT hr = writer ? writer->Finalize() : MF_E_NOT_INITIALIZED;
    // Released before the file is finished, so that the sink writer has let go of the stream by
    // then.
    writer.Reset();
    if (file_) {
        // The finished file is made durable before anything relies on it;
        // a failure of the file names the real cause of a failed Finalize.
        const DWORD error = file_->finish();
        if (error != 0) {
            hr = HRESULT_FROM_WIN32(error);
        }
        closeFile();
    }
    // Thrown last, so that the writer and the file are closed on failure too.
    throwIfFailed(static_cast<HResult>(hr), kMessageMp4FinalizeFailed);
}

// Can be called at any time and repeatedly, as the destructor and each attempt of createWith do.
// Errors are dropped here; a caller that needs to know whether the file is complete uses finalize.
void Mp4WriterMediaFoundation::release() {
    if (begun_ && sinkWriter_) {
        // Best effort: a file that was being written is completed if it can be.
        sinkWriter_->Finalize();
    }
    begun_ = false;
    sinkWriter_.Reset();
    // Comes after the sink writer's release, since Finalize and the writer still use the stream.
    closeFile();
}

std::unique_ptr<Mp4Writer> createMp4Writer() {
    // loadMediaFoundation runs only in startFramework, so a system without Media Foundation shows
    // up there as E_NOTIMPL and not here.
    return std::make_unique<Mp4WriterMediaFoundation>(mediaFoundationApi(),
                                                      [] { return loadMediaFoundation(); });
}

}  // namespace zelk
