/*
 * Connects the recording loop to the real screen capture, audio, clock and output code. record
 * hands a Machine to runRecording, which obtains through it the adapters defined here: Capture,
 * Source and PresentCounter. Each adapter owns the object it wraps, while the session, settings
 * and mix buffer are held by reference and must outlive it.
 */
#include "engine/record.h"

#include <utility>

#include "engine/audio_source.h"
#include "engine/clock.h"
#include "engine/direct_avi_output.h"
#include "engine/failure.h"
#include "engine/file_size.h"
#include "engine/presents.h"
#include "engine/recording_files.h"
#include "engine/recording_loop.h"
#include "engine/screen_capture.h"
#include "engine/session_platform.h"
#include "engine/sleep.h"

namespace zelk {

namespace {

class Capture final : public LoopCapture {
public:
    Capture(Session& session, const Settings& settings)
        : session_(session), settings_(settings), capture_(createRecordingCapture(settings)) {}

    FrameBuffer frame() override { return capture_->frame(); }
    // The zelk:: prefix is required: an unqualified name would find this member function and hide
    // the free one.
    bool grabFirstFrame() override { return zelk::grabFirstFrame(session_, *capture_, settings_); }
    bool grabFrame() override { return zelk::grabFrame(session_, *capture_, settings_); }
    std::uint32_t takeDesktopUpdates() override {
        return static_cast<std::uint32_t>(capture_->takeDesktopFrames());
    }

private:
    Session& session_;
    const Settings& settings_;
    std::unique_ptr<ScreenCapture> capture_;
};

class Source final : public LoopAudioSource {
public:
    Source(std::unique_ptr<AudioSource> source, MixBuffer& mix)
        : source_(std::move(source)), mix_(mix) {}
    ~Source() override { closeSource(source_); }

    // Kept apart from the constructor: if startSource throws, the object is already complete, so
    // its destructor still runs closeSource.
    void start() { startSource(*source_); }
    void read(std::int64_t t0, bool muted) override { readSource(*source_, mix_, t0, muted); }

private:
    std::unique_ptr<AudioSource> source_;
    MixBuffer& mix_;
};

class PresentCounter final : public LoopPresents {
public:
    explicit PresentCounter(std::uint32_t pid) { presents_.start(pid); }
    ~PresentCounter() override { presents_.stop(); }
    std::uint32_t takePresents() override { return presents_.takeCount(); }

private:
    Presents presents_;
};

class Machine final : public RecordingPlatform {
public:
    std::int64_t now() override { return clockNow(); }
    void sleepMilliseconds(int milliseconds) override { sleep_.sleepMilliseconds(milliseconds); }

    // The two unnamed integers are ignored; Capture is set up from the settings alone.
    std::unique_ptr<LoopCapture> openCapture(Session& session, const Settings& settings,
                                             std::int32_t, std::int32_t) override {
        return std::make_unique<Capture>(session, settings);
    }

    void recordingStarted(Session& session) override {
        // runSession chooses the platform in the same way, so the started and ended messages take
        // the same route.
        SessionPlatform& platform = session.platform ? *session.platform : defaultSessionPlatform();
        platform.post(session.notifyWindow, AppMessage::RecordingStarted);
    }

    std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi) override {
        return zelk::makeRecordingPath(saveFolder, avi);
    }

    std::unique_ptr<RecordingOutput> openOutput(Session& session, const Settings& settings,
                                                std::int32_t width, std::int32_t height,
                                                bool hasAudio, bool&) override {
        // Only direct AVI output is built here, so settings without avi are refused with a
        // message. The unnamed flag is left unchanged.
        if (!settings.avi) {
            fail(kMessageMp4Unavailable);
        }
        return std::make_unique<DirectAviOutput>(session, settings, width, height, hasAudio);
    }

    std::unique_ptr<LoopAudioSource> openAudioSource(bool loopback,
                                                     RecordingOutput& output) override {
        // The source keeps a reference to the output's mix buffer, so it must be destroyed before
        // the output.
        auto source = std::make_unique<Source>(openSource(loopback), output.mix());
        source->start();
        return source;
    }

    std::unique_ptr<LoopPresents> startPresents(std::uint32_t pid) override {
        return std::make_unique<PresentCounter>(pid);
    }

    bool readFileSize(const std::wstring& path, std::uint64_t& bytes) override {
        return zelk::readFileSize(path, bytes);
    }

private:
    PreciseSleep sleep_;
};

}  // namespace

// mfStarted is passed on by reference so that runSession still sees its value when runRecording
// throws. The statistics are dropped on return.
void record(Session& session, const Settings& settings, bool& mfStarted) {
    Machine machine;
    LoopStatistics statistics;
    runRecording(session, settings, mfStarted, machine, statistics);
}

}  // namespace zelk
