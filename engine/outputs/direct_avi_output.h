#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/file_system.h"
#include "base/local_time.h"
#include "base/mix_buffer.h"
#include "encoders/avi_writer.h"
#include "encoders/file_stream.h"
#include "engine/outputs/recording_output.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"
#include "engine/sound/lost_sound.h"

namespace zelk {

// When a recording moves on to a new file: past this many bytes of file or of
// in-memory index. Tests make them small.
struct AviLimits {
    std::uint64_t fileBytes = kAviSplitFileBytes;
    std::uint64_t indexBytes = kAviSplitIndexBytes;
};

// What the direct AVI output touches besides its own writer, replaceable in tests.
struct DirectAviEnvironment {
    AviLimits limits;
    FileSystem* files = nullptr;           // null: the platform's
    std::function<LocalTime()> localTime;  // empty: the local wall clock
    FileStreamOpener openStream;           // empty: the runtime library's files
};

// The AVI quality preset: MJPEG frames and PCM sound straight into the
// recording's AVI, split into a new file (named by the time of the split)
// before the 32-bit offsets of the format run short.
class DirectAviOutput final : public RecordingOutput {
public:
    // Opens the AVI at the session's path and shows the MJPEG encoder.
    DirectAviOutput(Session& session, const Settings& settings, std::int32_t width,
                    std::int32_t height, bool hasAudio, DirectAviEnvironment environment = {});
    ~DirectAviOutput() override;

    OutputKind kind() const override { return OutputKind::DirectAvi; }
    void emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                   std::int64_t duration, std::int32_t repeat, std::int64_t elapsed) override;
    void finishOutput(std::int64_t duration, std::int64_t n) override;
    void writeSoundToEnd(std::int64_t duration, std::int64_t n) noexcept override;
    void closeOutput() override;
    MixBuffer& mix() override { return mix_; }
    std::uint64_t finishBytes() const override;

    const AviWriter& writer() const { return writer_; }

    // Frame periods of the timeline that the files do not show (see emitFrame).
    std::int64_t lostPeriods() const { return lostPeriods_; }

private:
    std::int64_t audioTarget(std::int64_t n) const;
    void writeAudioUntil(std::int64_t target);
    void startNextFile();
    FileSystem& files() const;

    Session& session_;
    const std::wstring saveFolder_;
    const std::int32_t width_;
    const std::int32_t height_;
    const std::int32_t fps_;
    const bool hasAudio_;
    DirectAviEnvironment environment_;
    AviWriter writer_;
    MixBuffer mix_;
    std::int64_t lastCheckpoint_;
    std::int64_t lostPeriods_ = 0;
    LostSound lost_;
};

}  // namespace zelk
