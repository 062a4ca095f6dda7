#include "engine/session/record.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/diagnostics_log.h"
#include "base/failure.h"
#include "base/file_size.h"
#include "base/file_system.h"
#include "base/sleep.h"
#include "engine/capture/screen_capture.h"
#include "engine/outputs/direct_avi_output.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/presents.h"
#include "engine/session/recording_loop.h"
#include "engine/session/session_platform.h"
#include "engine/sound/audio_source.h"

namespace zelk {

namespace {

class Capture final : public LoopCapture {
public:
    Capture(Session& session, const Settings& settings)
        : session_(session), settings_(settings), capture_(createRecordingCapture(settings)) {}

    FrameBuffer frame() override { return capture_->frame(); }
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

    void read(std::int64_t t0, bool muted) override {
        t0_ = t0;
        readSource(*source_, mix_, t0, muted);
    }
    std::int64_t heardUntil() const override { return source_->covered; }
    // A read while the loop stands still (a frame waiting for the MP4 open),
    // on the time zero the loop gave the last time.
    void readAgain(bool muted) {
        if (t0_) {
            readSource(*source_, mix_, *t0_, muted);
        }
    }

private:
    std::unique_ptr<AudioSource> source_;
    MixBuffer& mix_;
    std::optional<std::int64_t> t0_;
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
    void sleepUntil(std::int64_t time) override { sleep_.sleepUntil(time); }

    std::unique_ptr<LoopCapture> openCapture(Session& session, const Settings& settings,
                                             std::int32_t, std::int32_t) override {
        auto capture = std::make_unique<Capture>(session, settings);
        prepareSound(settings);
        return capture;
    }

    void recordingStarted(Session& session) override {
        SessionPlatform& platform = session.platform ? *session.platform : defaultSessionPlatform();
        platform.post(session.notifyWindow, kMessageRecordingStarted);
    }

    std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi) override {
        return zelk::makeRecordingPath(saveFolder, avi);
    }

    std::unique_ptr<RecordingOutput> openOutput(Session& session, const Settings& settings,
                                                std::int32_t width, std::int32_t height,
                                                bool hasAudio) override {
        if (settings.avi) {
            logEvent("recording.output", {logText("kind", L"avi"), logNumber("width", width),
                                          logNumber("height", height)});
            return std::make_unique<DirectAviOutput>(session, settings, width, height, hasAudio);
        }
        std::unique_ptr<RecordingOutput> output =
            openMp4Output(session, settings, width, height, hasAudio);
        logEvent("recording.output",
                 {logText("kind", output->kind() == OutputKind::NvencPipe ? L"mp4-nvenc-ffmpeg"
                                                                          : L"mp4-platform"),
                  logNumber("width", width), logNumber("height", height)});
        if (output->kind() == OutputKind::PlatformMp4) {
            session_ = &session;
            mp4_ = static_cast<Mp4WriterOutput*>(output.get());
        }
        return output;
    }

    std::unique_ptr<LoopAudioSource> openAudioSource(bool loopback,
                                                     RecordingOutput& output) override {
        std::unique_ptr<AudioSource>& prepared = loopback ? preparedLoopback_ : preparedMicrophone_;
        std::unique_ptr<Source> source;
        if (prepared) {
            source = std::make_unique<Source>(std::move(prepared), output.mix());
        } else {
            // The recording's clock runs already: no wait for the first sound.
            std::unique_ptr<AudioSource> opened = openSource(loopback);
            opened->stream->start();
            source = std::make_unique<Source>(std::move(opened), output.mix());
        }
        if (mp4_ == &output) {
            keepReadingWhileWaiting(*source, loopback);
        }
        return source;
    }

    std::unique_ptr<LoopPresents> startPresents(std::uint32_t pid) override {
        return std::make_unique<PresentCounter>(pid);
    }

    bool readFileSize(const std::wstring& path, std::uint64_t& bytes) override {
        return zelk::readFileSize(path, bytes);
    }
    bool readFreeSpace(const std::wstring& path, std::uint64_t& bytes) override {
        return platformFileSystem().freeSpace(path, bytes);
    }

private:
    // The sound devices are opened and started before the first picture, so
    // that a sound server slow to deliver its first packets (see the
    // PulseAudio source) does not leave the recording's start silent. A
    // source that fails here is opened again in its turn, which reports it.
    void prepareSound(const Settings& settings) {
        const auto prepare = [](bool loopback) -> std::unique_ptr<AudioSource> {
            try {
                std::unique_ptr<AudioSource> source = openSource(loopback);
                startSource(*source);
                return source;
            } catch (...) {
                return nullptr;
            }
        };
        if (settings.sound) {
            preparedLoopback_ = prepare(true);
        }
        if (settings.mic) {
            preparedMicrophone_ = prepare(false);
        }
    }

    // The loop reads the sources once per pass; while a frame waits for the
    // MP4 open the MP4 output reads them (in the loop's order) instead. The
    // sources go after the output, so they outlive every wait.
    void keepReadingWhileWaiting(Source& source, bool loopback) {
        waitingReads_.push_back({&source, loopback});
        mp4_->keepAudioWhileWaiting([this] {
            for (const WaitingRead& read : waitingReads_) {
                read.source->readAgain(read.loopback ? session_->soundMuted : session_->micMuted);
            }
        });
    }

    struct WaitingRead {
        Source* source;
        bool loopback;
    };

    PreciseSleep sleep_;
    Session* session_ = nullptr;
    Mp4WriterOutput* mp4_ = nullptr;
    std::vector<WaitingRead> waitingReads_;
    // Released microphone first, then the computer sound.
    std::unique_ptr<AudioSource> preparedLoopback_;
    std::unique_ptr<AudioSource> preparedMicrophone_;
};

}  // namespace

void record(Session& session, const Settings& settings) {
    // What an earlier crash left in this folder gets its name first; a
    // failure there is no reason not to record.
    try {
        recoverLeftoverMp4s(settings.saveFolder);
    } catch (...) {
    }
    Machine machine;
    LoopStatistics statistics;
    runRecording(session, settings, machine, statistics);
}

}  // namespace zelk
