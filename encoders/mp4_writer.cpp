/*
 * Opens an MP4 writer, reports which encoder it ended up with, and feeds it video and audio.
 * openMp4Writer enters the thread, starts the framework and creates the sink in that order,
 * falling back to software when hardware fails early. The sample functions hand the writer a
 * callback that fills memory the writer supplies, so pixels and mixed sound are produced directly
 * in that memory.
 */
#include "encoders/mp4_writer.h"

#include <cstring>

#include "base/diagnostics_log.h"
#include "base/encoder_kind.h"
#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"

namespace zelk {

namespace {

// Leaves the opening thread's apartment on every way out of openMp4Writer.
class ThreadScope {
public:
    explicit ThreadScope(Mp4Writer& writer) : writer_(writer) {}
    ~ThreadScope() { writer_.leaveThread(); }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    Mp4Writer& writer_;
};

void requireSize(std::size_t expected, std::size_t size) {
    // The sample's memory is sized for the writer's frame; anything else would
    // write past it or leave part of it undefined.
    if (expected != size) {
        fail(kMessageMediaProcessing);
    }
}

}  // namespace

void openMp4Writer(Mp4Writer& writer, const std::wstring& path, std::int32_t width,
                   std::int32_t height, std::int32_t fps, bool hasAudio, bool hardware,
                   const Mp4OpenReport& report) {
    throwIfFailed(writer.enterThread(), kMessageMediaProcessing);
    // Made only after enterThread succeeded, so a failed entry is not followed by leaveThread.
    ThreadScope scope(writer);

    throwIfFailed(writer.startFramework(), kMessageMediaFrameworkUnavailable);
    // Set before the sink is created, so that when this function throws the caller can still tell
    // a framework failure from an encoder failure.
    report.frameworkStarted = true;

    EncoderKind kind = EncoderKind::H264Cpu;
    try {
        createSinkWriter(writer, path, width, height, fps, hasAudio, hardware);
        if (hardware) {
            kind = identifyEncoder(writer);
        }
    } catch (const Failure&) {
        // A hardware encoder that refuses the stream before anything was
        // written is not the user's concern: the software encoder takes over.
        if (!hardware || writer.begun()) {
            throw;
        }
        // Clears the refused attempt before the same writer and path are used again. A failure of
        // the second attempt goes to the caller, since a handler does not catch what it throws
        // itself.
        writer.release();
        logEvent("mp4.hardware_refused", {});
        createSinkWriter(writer, path, width, height, fps, hasAudio, false);
        kind = EncoderKind::H264Cpu;
    }
    // The flag logs what was asked for, not the outcome: after a fallback it is still true while
    // kind is H264Cpu.
    logEvent("mp4.encoder", {logFlag("hardware", hardware),
                             logText("kind", encoderLabel(static_cast<std::int32_t>(kind)))});
    // Reached only when a sink exists, so a failed opening leaves report.encoder as it was.
    report.encoder.exchange(static_cast<std::int32_t>(kind));
}

void Mp4Writer::writeLentVideo(std::unique_ptr<LentVideoFrame>, std::int64_t, std::int64_t) {
    // Only a writer that lends frames takes them back.
    fail(kMessageMediaProcessing);
}

void createSinkWriter(Mp4Writer& writer, const std::wstring& path, std::int32_t width,
                      std::int32_t height, std::int32_t fps, bool hasAudio, bool hardware) {
    writer.create(path, width, height, fps, hasAudio, hardware);
}

EncoderKind identifyEncoder(Mp4Writer& writer) {
    return writer.encoder();
}

// The first match wins, so a vendor name beats the hardware URL: "NVIDIA" with a URL gives
// NvidiaNvenc, an unknown name with one gives H264Gpu, and an unknown name without one gives
// nullopt. The search is case-sensitive, hence the upper-case text.
std::optional<EncoderKind> encoderKindOf(std::wstring_view upperText, bool hasHardwareUrl) {
    const auto contains = [upperText](std::wstring_view part) {
        return upperText.find(part) != std::wstring_view::npos;
    };
    if (contains(L"NVIDIA") || contains(L"VEN_10DE")) {
        return EncoderKind::NvidiaNvenc;
    }
    if (contains(L"INTEL") || contains(L"VEN_8086")) {
        return EncoderKind::IntelH264;
    }
    if (contains(L"AMD") || contains(L"VEN_1002")) {
        return EncoderKind::AmdH264;
    }
    if (hasHardwareUrl) {
        return EncoderKind::H264Gpu;
    }
    if (contains(L"MICROSOFT H.264")) {
        return EncoderKind::H264Cpu;
    }
    return std::nullopt;
}

void writeVideoSample(Mp4Writer& writer, const FrameBuffer& frame, std::int64_t time,
                      std::int64_t duration) {
    writer.writeVideo(
        [&frame](std::uint8_t* bytes, std::size_t size) {
            requireSize(nv12FrameBytes(frame.width, frame.height), size);
            toNv12(frame, bytes);
        },
        time, duration);
}

void writeVideoSample(Mp4Writer& writer, const std::uint8_t* nv12, std::int64_t time,
                      std::int64_t duration) {
    // The writer's size decides how much is copied, so nv12 must hold at least that many bytes.
    writer.writeVideo(
        [nv12](std::uint8_t* bytes, std::size_t size) { std::memcpy(bytes, nv12, size); }, time,
        duration);
}

void writeAudioBlock(Mp4Writer& writer, std::int64_t time, std::int64_t duration,
                     std::int32_t count, MixBuffer& mix, AviWriter* backup) {
    // Also keeps negative counts away from the unsigned cast below, where -1 would become the
    // largest size_t.
    if (count <= 0) {
        return;
    }
    writer.writeAudio(
        count,
        [&mix, backup, count](std::uint8_t* bytes, std::size_t size) {
            requireSize(static_cast<std::size_t>(count) * mixBytesPerFrame, size);
            // The mix is drained once and the AVI chunk is written from the result, so both files
            // get the same sound. audioFrames grows only after writeChunk returns, so a chunk that
            // throws is not counted.
            drain(mix, count, bytes);
            if (backup) {
                backup->writeChunk("01wb", bytes, static_cast<std::uint32_t>(size));
                backup->audioFrames += static_cast<std::uint32_t>(count);
            }
        },
        time, duration);
}

void finalizeMp4(Mp4Writer& writer) {
    writer.finalize();
}

void releaseMp4Writer(Mp4Writer& writer) {
    writer.release();
}

}  // namespace zelk
