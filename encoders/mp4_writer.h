#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoder_kind.h"
#include "base/failure.h"
#include "base/frame_buffer.h"
#include "encoders/nv12.h"

namespace zelk {

class AviWriter;
class MixBuffer;

// Fills the memory of a sample that is about to be written: size bytes, one
// NV12 frame (nv12FrameBytes) or count × 4 bytes of PCM.
using SampleFill = std::function<void(std::uint8_t* bytes, std::size_t size)>;

// Memory for one NV12 frame (nv12FrameBytes) lent by a writer: filled by the
// caller and handed back with writeLentVideo, it reaches the encoder as it is,
// with no copy on the way. Dropping it unwritten gives it back.
class LentVideoFrame {
public:
    virtual ~LentVideoFrame() = default;
    std::uint8_t* bytes = nullptr;
};

// One MP4 file: an H.264 stream fed with NV12 frames and, with sound, an AAC
// stream fed with 48 kHz stereo 16-bit PCM. The platform's writer sits behind
// this interface: a platform encoder and multiplexer (the system's media
// framework on Windows, libavformat/libavcodec on Linux).
//
// Callers use the free functions below, not these members: they hold the
// order of the calls, the software fallback and the sample bookkeeping.
class Mp4Writer {
public:
    virtual ~Mp4Writer() = default;

    // The opening thread's apartment: CoInitializeEx (multithreaded) on
    // Windows. leaveThread is called only after enterThread succeeded.
    virtual HResult enterThread() = 0;
    virtual void leaveThread() = 0;

    // Loads and starts the media framework; a negative result means it cannot
    // be used (E_NOTIMPL when it could not be loaded). Once started, the
    // framework stays up until the writer is destroyed.
    virtual HResult startFramework() = 0;

    // Creates, configures and begins the writer on path (see createSinkWriter).
    virtual void create(const std::wstring& path, std::int32_t width, std::int32_t height,
                        std::int32_t fps, bool hasAudio, bool hardware) = 0;

    // Which encoder the H.264 stream got: H264Windows … AmdH264. Never raises.
    virtual EncoderKind encoder() = 0;

    // True once writing has begun: the file must be finalised before release.
    virtual bool begun() const = 0;

    // One video sample of nv12FrameBytes bytes, filled in place by fill.
    virtual void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) = 0;

    // Memory for a video sample that the writer takes over as it is, or null
    // when it has none to lend (writeVideo is used then). May be called on
    // another thread while a sample is being written; not before create.
    virtual std::unique_ptr<LentVideoFrame> lendVideoFrame() { return nullptr; }

    // Writes a frame that lendVideoFrame lent and the caller filled.
    virtual void writeLentVideo(std::unique_ptr<LentVideoFrame> frame, std::int64_t time,
                                std::int64_t duration);

    // One audio sample of count 48 kHz stereo frames (count × 4 bytes), filled
    // in place by fill. A failure raised by fill passes on unchanged.
    virtual void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                            std::int64_t duration) = 0;

    // Completes the file; begun is false afterwards and the writer is released
    // whether or not this succeeds.
    virtual void finalize() = 0;

    // Drops the writer: finalises first (result ignored) when it has begun.
    virtual void release() = 0;
};

// The platform's writer, not yet opened.
std::unique_ptr<Mp4Writer> createMp4Writer();

// What the opening thread reports as it goes, into atomics that its caller
// owns (the recording session shows them while the file opens).
struct Mp4OpenReport {
    std::atomic<bool>& frameworkStarted;  // the media framework is up
    std::atomic<std::int32_t>& encoder;   // the H.264 stream's EncoderKind
};

// The body of the MP4 opening thread: apartment, framework start
// (report.frameworkStarted is set once it has started; the writer stops it
// again when it goes), the writer, the encoder's kind stored in
// report.encoder. With hardware on, a failure before writing began falls back
// silently to the software encoder (kind 3). Raises Failure; the caller
// carries it to the session thread.
void openMp4Writer(Mp4Writer& writer, const std::wstring& path, std::int32_t width,
                   std::int32_t height, std::int32_t fps, bool hasAudio, bool hardware,
                   const Mp4OpenReport& report);

// Creates, configures and begins the writer: one H.264 stream at the bit rate
// of mp4VideoBitRate, one AAC stream at 128 kbit/s when hasAudio.
void createSinkWriter(Mp4Writer& writer, const std::wstring& path, std::int32_t width,
                      std::int32_t height, std::int32_t fps, bool hasAudio, bool hardware);

EncoderKind identifyEncoder(Mp4Writer& writer);

// The vendor rules of identifyEncoder for one video-encoder transform, first
// match wins. upperText is the upper-cased concatenation of the transform's
// hardware URL, vendor id and friendly name. No value: look at the next one.
std::optional<EncoderKind> encoderKindOf(std::wstring_view upperText, bool hasHardwareUrl);

// How many transforms of the video stream identifyEncoder looks at.
constexpr std::uint32_t kMaxEncoderTransforms = 12;

// A captured frame, converted to NV12 straight into the sample's memory. The
// frame must have the size the writer was created with. Times in 100 ns.
void writeVideoSample(Mp4Writer& writer, const FrameBuffer& frame, std::int64_t time,
                      std::int64_t duration);

// A queued NV12 block of nv12FrameBytes bytes, copied into the sample.
void writeVideoSample(Mp4Writer& writer, const std::uint8_t* nv12, std::int64_t time,
                      std::int64_t duration);

// count frames drained from mix into one AAC-stream sample; the same PCM goes
// into backup as one "01wb" chunk (its audioFrames grows by count). backup may
// be null when there is no backup file.
void writeAudioBlock(Mp4Writer& writer, std::int64_t time, std::int64_t duration,
                     std::int32_t count, MixBuffer& mix, AviWriter* backup);

void finalizeMp4(Mp4Writer& writer);

// Release after a failure or at the end: finalises (result ignored) only when
// writing has begun.
void releaseMp4Writer(Mp4Writer& writer);

constexpr const wchar_t* kMessageMediaProcessing = L"Ошибка обработки медиа.";
constexpr const wchar_t* kMessageMediaFrameworkUnavailable =
    L"Не удалось открыть компоненты мультимедиа Windows.";
constexpr const wchar_t* kMessageMp4CreateFailed =
    L"Не удалось создать файл MP4. Проверьте папку и компоненты мультимедиа Windows.";
constexpr const wchar_t* kMessageH264StreamFailed = L"Не удалось добавить дорожку H.264.";
constexpr const wchar_t* kMessageAacStreamFailed = L"Не удалось добавить дорожку AAC.";
constexpr const wchar_t* kMessageH264EncoderUnavailable =
    L"Кодировщик H.264 недоступен. Проверьте компоненты мультимедиа Windows.";
constexpr const wchar_t* kMessageAacEncoderUnavailable =
    L"Кодировщик AAC недоступен. Попробуйте отключить звук.";
constexpr const wchar_t* kMessageMp4BeginFailed = L"Не удалось начать запись MP4.";
constexpr const wchar_t* kMessageMp4WriteFailed =
    L"Ошибка записи MP4. Проверьте свободное место на диске.";
constexpr const wchar_t* kMessageMp4FinalizeFailed =
    L"Не удалось завершить MP4. Файл может быть повреждён.";

}  // namespace zelk
