#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/failure.h"
#include "engine/outputs/direct_avi_output.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/recording_loop.h"
#include "engine/session/session_platform.h"
#include "engine/sound/audio_source.h"
#include "tests/engine/late_tone.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/pipe_stream.h"
#include "tests/support/sound_check.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Times are in units of 100 ns, so 10 000 make a millisecond.
constexpr std::int64_t kMs = 10'000;
constexpr std::int64_t kSecond = 10'000'000;

// The device of a LateTone as a capture stream on the test's clock.
class LateToneStream final : public CaptureStream {
public:
    // Keeps references to both, so the tone and the clock must outlive the stream.
    LateToneStream(const test::LateTone& tone, const std::int64_t& clock)
        : tone_(tone), clock_(clock) {}

    void start() override {}
    bool nextPacket(AudioPacket& packet) override {
        // next_ stays as it is when a packet is not due, so a later call offers the same packet
        // again.
        if (!tone_.due(next_, clock_)) {
            return false;
        }
        current_ = tone_.packet(next_++);
        // packet.data points into current_, so the samples last until the next call that delivers
        // a packet; releasePacket has nothing to free.
        packet.data = reinterpret_cast<const std::uint8_t*>(current_.samples.data());
        packet.frames = test::LateTone::kPacketFrames;
        packet.time = current_.time;
        return true;
    }
    void releasePacket(const AudioPacket&) override {}

private:
    const test::LateTone& tone_;
    const std::int64_t& clock_;
    std::int64_t next_ = 0;
    test::LateTone::Packet current_;
};

// The recording loop on a fake clock with the real outputs (the MP4 writer
// and ffmpeg faked) and the computer sound from a late device.
class LateMachine final : public RecordingPlatform {
public:
    std::int64_t clock = 500 * kSecond;
    std::int64_t t0 = -1;
    std::int64_t stopAfter = 6 * kSecond;
    std::int64_t grabCost = 4 * kMs;
    std::int64_t stallAt = -1;  // one capture that takes stallFor, this long after the start
    std::int64_t stallFor = 0;
    // This long after the start the screen goes away (the capture raises) or
    // the encoder stops (the MP4 writer's samples fail, ffmpeg stops reading).
    std::int64_t screenLostAt = -1;
    std::int64_t encoderLostAt = -1;
    test::LateTone tone;
    // Set in openCapture, which must come before recordingStarted: advance uses it once stopAfter
    // has passed.
    Session* session = nullptr;
    test::WriterScript writer;
    test::PipeScript pipe;
    // Its callbacks hold this, so the machine must stay at one address.
    NvencPipeEnvironment environment;

    LateMachine() {
        // Playing for a second already when the recording starts.
        tone.origin = clock - kSecond;
        environment.createProcess = [this] { return std::make_unique<test::FakeFfmpeg>(pipe); };
        environment.mp4.createWriter = [this] {
            return std::make_unique<test::FakeMp4Writer>(writer);
        };
        environment.mp4.clock = [this] { return clock; };
        // The MP4 and the stream fail at the end, so that the backup stays to be read.
        writer.finalizeFailure = L"keep the backup";
        pipe.exitCode = 1;
    }

    void advance(std::int64_t ticks) {
        clock += ticks;
        if (t0 >= 0 && clock - t0 >= stopAfter) {
            session->stopRequested = true;
        }
        if (t0 >= 0 && encoderLostAt >= 0 && clock - t0 >= encoderLostAt) {
            writer.writeFailure = kMessageMp4WriteFailed;
            pipe.running = false;
        }
    }

    std::int64_t now() override { return clock; }
    void sleepMilliseconds(int milliseconds) override { advance(milliseconds * kMs); }

    class Capture final : public LoopCapture {
    public:
        explicit Capture(LateMachine& machine) : machine_(machine), storage_(64, 36) {}
        FrameBuffer frame() override { return storage_.view(); }
        bool grabFrame() override {
            if (machine_.screenLostAt >= 0 && machine_.t0 >= 0 &&
                machine_.clock - machine_.t0 >= machine_.screenLostAt) {
                fail(L"Экран недоступен.");
            }
            test::paintFrame(storage_.view(), ++grabs_);
            const bool stall = machine_.stallAt >= 0 && machine_.t0 >= 0 &&
                               machine_.clock - machine_.t0 >= machine_.stallAt;
            machine_.advance(stall ? machine_.stallFor : machine_.grabCost);
            if (stall) {
                machine_.stallAt = -1;
            }
            return true;
        }

    private:
        LateMachine& machine_;
        FrameStorage storage_;
        int grabs_ = 0;
    };

    std::unique_ptr<LoopCapture> openCapture(Session& s, const Settings&, std::int32_t,
                                             std::int32_t) override {
        session = &s;
        return std::make_unique<Capture>(*this);
    }
    void recordingStarted(Session&) override { t0 = clock; }
    std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi) override {
        return zelk::makeRecordingPath(saveFolder, avi);
    }
    std::unique_ptr<RecordingOutput> openOutput(Session& s, const Settings& settings,
                                                std::int32_t width, std::int32_t height,
                                                bool hasAudio) override {
        if (settings.avi) {
            return std::make_unique<DirectAviOutput>(s, settings, width, height, hasAudio);
        }
        return openMp4Output(s, settings, width, height, hasAudio, environment);
    }

    class Source final : public LoopAudioSource {
    public:
        Source(LateMachine& machine, MixBuffer& mix) : mix_(mix) {
            source_.stream = std::make_unique<LateToneStream>(machine.tone, machine.clock);
            source_.format = SampleFormat{2, 4, 48'000, true};
            source_.message = sourceMessage(true);
            source_.clock = [&machine] { return machine.clock; };
        }
        void read(std::int64_t t0, bool muted) override { readSource(source_, mix_, t0, muted); }
        std::int64_t heardUntil() const override { return source_.covered; }

    private:
        AudioSource source_;
        MixBuffer& mix_;
    };

    std::unique_ptr<LoopAudioSource> openAudioSource(bool, RecordingOutput& output) override {
        // The source mixes straight into the output's buffer, so the output must outlive it.
        return std::make_unique<Source>(*this, output.mix());
    }
    std::unique_ptr<LoopPresents> startPresents(std::uint32_t) override { return nullptr; }
    bool readFileSize(const std::wstring&, std::uint64_t&) override { return false; }
};

struct Device {
    const char* name;
    std::function<void(test::LateTone&)> set;
};

// The stall test uses entry 0, so the plain device has to stay first. A clock 0.1 % off drifts by
// 6 ms over a run of 6 s.
const Device kDevices[] = {
    {"packets 10 to 30 ms late", [](test::LateTone&) {}},
    // The writers take the sound 62.5 ms behind: a packet's last frame may
    // come 10 ms (its length) + 30 ms + 20 ms after its first.
    {"bursts every 20 ms on top of the delay", [](test::LateTone& t) { t.burst = 20 * kMs; }},
    {"a position that jumps 6 ms ahead, then 5 ms back",
     [](test::LateTone& t) {
         t.stampError = [](std::int64_t k) -> std::int64_t {
             // Packets last 10 ms and start a second before the recording, so packet 300 comes
             // about 2 s into it. The stamps run 6 ms ahead for 60 packets, are right again from
             // 360, and lag 5 ms from 500 on.
             return k >= 300 && k < 360 ? 6 * kMs : k >= 500 ? -5 * kMs : 0;
         };
     }},
    {"time stamps jittering by 4 ms",
     [](test::LateTone& t) {
         // The remainder lies in 0 to 8, so the error stays within -4 to 4 ms: packets 0, 1, 2 and
         // 3 get -4, 4, 3 and 2.
         t.stampError = [](std::int64_t k) -> std::int64_t { return (k * 7919 % 9 - 4) * kMs; };
     }},
    {"a device clock 0.1 % fast", [](test::LateTone& t) { t.fast = 1e-3; }},
    {"a device clock 0.1 % slow", [](test::LateTone& t) { t.fast = -1e-3; }},
};

enum class Kind { DirectAvi, Mp4, Nvenc };

class LateSound : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { apartment = defaultSessionPlatform().initializeApartment(); }
    void TearDown() override {
        // Only a successful initialisation may be undone; results from 0 up count as success,
        // S_FALSE included.
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    // Records with the device; returns the sound of the file the kind
    // writes, and of its backup (empty for the direct AVI).
    // The sound of the pictures: 48 kHz frames of the video of the file and of its backup.
    std::int64_t videoFrames = 0;
    // Stays 0 without a backup, as videoFrames does for the MP4.
    std::int64_t backupVideoFrames = 0;

    void record(const Device& device, std::string& sound, std::string& backup,
                std::int64_t& timelineFrames, std::int64_t stallFor = 0,
                const std::function<void(LateMachine&)>& failure = {}) {
        test::TempFolder folder;
        LateMachine machine;
        device.set(machine.tone);
        if (failure) {
            failure(machine);
        }
        if (stallFor > 0) {
            machine.stallAt = 2 * kSecond;
            machine.stallFor = stallFor;
            machine.stopAfter = 12 * kSecond;
        }
        Settings settings;
        settings.monitorRect = {0, 0, 64, 36};
        settings.height = 720;
        settings.fps = 15;
        settings.sound = true;
        settings.mic = false;
        settings.adaptive = false;
        settings.saveFolder = folder.path();
        settings.avi = GetParam() == Kind::DirectAvi;
        settings.hardware = GetParam() == Kind::Nvenc;
        settings.ffmpegPath = settings.hardware ? L"ffmpeg" : L"";
        Session session;
        session.reset(settings, nullptr);
        LoopStatistics statistics;
        try {
            runRecording(session, settings, machine, statistics);
            EXPECT_FALSE(failure) << "the recording ends through its failure";
        } catch (const Failure&) {
            EXPECT_TRUE(failure || GetParam() != Kind::DirectAvi)
                << "only the MP4 kinds fail at their end, on purpose";
        }
        timelineFrames = session.duration * mixRate / kSecond;
        std::wstring backupPath;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(test::toPath(folder.path()))) {
            const std::wstring path = test::fromPath(entry.path());
            if (path.find(L"резерв") != std::wstring::npos) {
                backupPath = path;
            }
        }
        switch (GetParam()) {
            case Kind::DirectAvi: {
                const test::AviContents avi = test::readAviContents(test::readFile(session.path));
                sound = avi.audio;
                videoFrames = static_cast<std::int64_t>(avi.frames.size()) * 3'200;
                break;
            }
            case Kind::Mp4:
                sound = machine.writer.audioPcm();
                break;
            case Kind::Nvenc: {
                const test::PipeStream stream =
                    test::parsePipeStream(machine.pipe.stream, 64, 36, 15, true);
                for (const test::PipeChunk& chunk : stream.chunks) {
                    if (chunk.id == "01wb") {
                        sound += chunk.data;
                    }
                }
                videoFrames = static_cast<std::int64_t>(stream.videoChunks) * 3'200;
                break;
            }
        }
        if (!backupPath.empty()) {
            const test::AviContents avi = test::readAviContents(test::readFile(backupPath));
            backup = avi.audio;
            backupVideoFrames = static_cast<std::int64_t>(avi.frames.size()) * 24'000;
        }
    }

    HResult apartment = -1;
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::DirectAvi:
            return "DirectAvi";
        case Kind::Mp4:
            return "Mp4";
        case Kind::Nvenc:
            return "NvencPipe";
    }
    return "Unknown";
}

TEST_P(LateSound, NoHoleNoDoubleNoLateStartWhateverTheDeviceDoes) {
    test::SoundCheckLimits limits;
    // Scales the tone's amplitude to 16-bit sample values, whose largest is 32767.
    limits.toneAmplitude = static_cast<std::int32_t>(test::LateTone::kAmplitude * 32767);
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        // Fresh for each device, because record may append to them or leave them untouched.
        std::string sound;
        std::string backup;
        std::int64_t timeline = 0;
        record(device, sound, backup, timeline);
        const test::SoundCheck check = test::checkSoundBytes(sound, limits);
        EXPECT_EQ(test::soundFaults(check, limits), "");
        EXPECT_EQ(check.frames, timeline) << "the sound lasts as long as the picture";
        if (GetParam() != Kind::DirectAvi) {
            const test::SoundCheck kept = test::checkSoundBytes(backup, limits);
            EXPECT_EQ(test::soundFaults(kept, limits), "") << "backup";
            EXPECT_EQ(kept.frames, timeline) << "backup";
        }
    }
}

// A capture that takes 7 s: a file that cannot show every period of it (at
// most 60 copies of a frame, 8 in the backup) leaves their sound out too,
// so that its picture and sound still end together.
TEST_P(LateSound, AStallCostsEachFileTheSoundOfThePicturesItLeftOut) {
    test::SoundCheckLimits limits;
    limits.toneAmplitude = static_cast<std::int32_t>(test::LateTone::kAmplitude * 32767);
    std::string sound;
    std::string backup;
    std::int64_t timeline = 0;
    record(kDevices[0], sound, backup, timeline, 7 * kSecond);
    const test::SoundCheck check = test::checkSoundBytes(sound, limits);
    if (GetParam() == Kind::Mp4) {
        // The MP4 keeps the gap as a gap: all of the sound.
        EXPECT_EQ(check.frames, timeline);
    } else {
        // Within one frame period of the picture.
        EXPECT_LT(videoFrames, timeline - 40 * 3'200) << "the picture lost periods";
        // The stall spans 7 × 15 = 105 periods; at most 60 are shown, so about 45 go missing, more
        // than the 40 asked for. Sound and picture may differ by one period, 3 200 frames.
        EXPECT_NEAR(check.frames, videoFrames, 3'200);
    }
    // The mix holds 2 s: the sound of the stall's first seconds is gone
    // everywhere, as silence; nothing is summed twice.
    EXPECT_EQ(check.doubles, 0);
    if (GetParam() != Kind::DirectAvi) {
        const test::SoundCheck kept = test::checkSoundBytes(backup, limits);
        // The stall spans 14 half-second slots and at most 8 are filled, so about 6 go missing,
        // well over the 2 asked for.
        EXPECT_LT(backupVideoFrames, timeline - 2 * 24'000) << "the backup lost slots";
        EXPECT_NEAR(kept.frames, backupVideoFrames, 24'000) << "backup";
        EXPECT_EQ(kept.doubles, 0) << "backup";
    }
}

// A recording that ends through a failure leaves files whose sound ends with
// their picture, as a stop does: the screen lost (every file), or the
// encoder stopping (the backup, which then holds the recording).
TEST_P(LateSound, AFailureEndsEachFileWithItsPictureAsAStopDoes) {
    test::SoundCheckLimits limits;
    limits.toneAmplitude = static_cast<std::int32_t>(test::LateTone::kAmplitude * 32767);
    struct Cause {
        const char* name;
        std::function<void(LateMachine&)> set;
        bool mainFileKept;
    };
    const Cause causes[] = {
        {"the screen lost", [](LateMachine& m) { m.screenLostAt = 4 * kSecond; }, true},
        {"the encoder stopped", [](LateMachine& m) { m.encoderLostAt = 4 * kSecond; }, false},
    };
    for (const Cause& cause : causes) {
        if (!cause.mainFileKept && GetParam() == Kind::DirectAvi) {
            continue;  // its one file is its encoder's
        }
        SCOPED_TRACE(cause.name);
        std::string sound;
        std::string backup;
        std::int64_t timeline = 0;
        record(kDevices[0], sound, backup, timeline, 0, cause.set);
        EXPECT_GT(timeline, 3 * mixRate);
        if (cause.mainFileKept) {
            const test::SoundCheck check = test::checkSoundBytes(sound, limits);
            EXPECT_EQ(test::soundFaults(check, limits), "");
            EXPECT_EQ(check.frames, timeline) << "the sound lasts as long as the picture";
            if (GetParam() != Kind::Mp4) {
                EXPECT_EQ(videoFrames, timeline);
            }
        }
        if (GetParam() != Kind::DirectAvi) {
            const test::SoundCheck kept = test::checkSoundBytes(backup, limits);
            EXPECT_EQ(test::soundFaults(kept, limits), "") << "backup";
            EXPECT_EQ(kept.frames, timeline) << "backup";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, LateSound,
                         ::testing::Values(Kind::DirectAvi, Kind::Mp4, Kind::Nvenc), kindName);

}  // namespace
}  // namespace zelk
