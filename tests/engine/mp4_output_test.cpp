/*
 * Drives the MP4 output through a scripted writer and reads back what reached the writer, the
 * session and the files on disk. The writer's open can be held, so frames and sound pile up in the
 * output until a test releases it, while an AVI backup is written alongside. A finish that
 * succeeds leaves only the renamed MP4; one that fails leaves the backup parts. Tests change
 * settings, environment or script first, then call open(), emit frames and pump audio, drain,
 * finish and close. The fixture's script, fake clock and session are shared by these steps, and
 * freshRecording() renews them between the cases of one test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/encoder_kind.h"
#include "base/failure.h"
#include "base/text.h"
#include "encoders/avi_writer.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Times count units of 100 ns, which makes 10 000 of them a millisecond.
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMillisecond = 10'000;

// The session frame's platform with the posts dropped: the files are real.
class QuietSessionPlatform final : public SessionPlatform {
public:
    SessionPlatform& real = defaultSessionPlatform();
    HResult initializeApartment() override { return real.initializeApartment(); }
    void uninitializeApartment() override { real.uninitializeApartment(); }
    void deleteFile(const std::wstring& path) override { real.deleteFile(path); }
    void post(WindowHandle, AppMessage) override {}
};

// The MP4 output over a fake writer whose open the test holds and releases,
// with the real backup files in a temporary folder and a fake clock.
class Mp4Output : public ::testing::Test {
protected:
    void SetUp() override {
        // The backup's JPEG encoder needs the session thread's apartment.
        apartment = defaultSessionPlatform().initializeApartment();
        settings.saveFolder = folder.path();
        settings.fps = 30;
        // The script is looked up when a writer is created, not here, so the same factory serves
        // each new script that freshRecording() makes.
        environment.createWriter = [this] {
            return std::make_unique<test::FakeMp4Writer>(*script);
        };
        environment.clock = [this] { return clock.load(); };
        // Wraps the real stream to count its commits, by which a test sees the checkpoints. A
        // failed open is passed on as null, so that the wrapper does not hide it.
        environment.openStream = [this](const std::wstring& path) -> std::unique_ptr<FileStream> {
            std::unique_ptr<FileStream> inner = openFileStream(path);
            if (!inner) {
                return nullptr;
            }
            return std::make_unique<test::CountingStream>(std::move(inner), commits);
        };
        environment.waitSliceMilliseconds = 1;
        // Comes last because it makes the recording's path from the save folder set above.
        freshRecording();
    }

    void TearDown() override {
        // The output goes first: its backup encoder depends on the apartment that is given up
        // below.
        output.reset();
        // Negative results are failures, and only a successful initialization may be balanced by
        // an uninitialize.
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    // A new recording file and a new writer script.
    void freshRecording() {
        // The old output's writer refers to the old script, so it must be gone before the script
        // is replaced. The position of the tone is not reset here; a test that mixes sound in
        // several recordings sets mixed to 0 itself.
        output.reset();
        script = std::make_unique<test::WriterScript>();
        session.reset(settings, nullptr);
        session.path = makeRecordingPath(settings.saveFolder, false);
        partial = session.path;
        commits = 0;
        clock = 0;
    }

    // Takes settings and environment as they are at this moment, so cases must change them before
    // the call. The frame storage is made anew to match the size given to the output.
    void open(bool hasAudio, std::int32_t width = 64, std::int32_t height = 48) {
        storage = FrameStorage(width, height);
        output = std::make_unique<Mp4WriterOutput>(session, settings, width, height, hasAudio,
                                                   environment);
    }

    // Rounds down, so neighbouring slots can differ by one unit: at 30 fps they start at 0, 333
    // 333, 666 666 and 1 000 000. Expected durations are therefore differences of two slot times,
    // not a constant.
    std::int64_t slotTime(std::int64_t n) const { return n * kSecond / settings.fps; }

    // The frame of slot n, standing for `periods` periods, at the time its
    // slot became due; the session's duration follows as the loop keeps it.
    void emit(std::int64_t n, std::int64_t periods = 1) { emitAt(n, n, periods, slotTime(n)); }

    // n is the first period not yet covered and target the slot the picture belongs to; they
    // differ when the loop has fallen behind. The count handed on covers the gap as well, up to
    // 60: n 45 with target 210 and one period gives 166, cut to 60.
    void emitAt(std::int64_t n, std::int64_t target, std::int64_t periods, std::int64_t elapsed) {
        test::paintFrame(storage.view(), static_cast<int>(target));
        output->emitFrame(
            storage.view(), n, slotTime(target), slotTime(target + periods),
            static_cast<std::int32_t>(std::min<std::int64_t>(target - n + periods, 60)), elapsed);
        // Ends where the frame's last period ends, not at the time it was emitted.
        session.duration = slotTime(target + periods);
    }

    // Paints the picture of this index again for comparison. It overwrites the storage that
    // emitAt() uses, so it belongs after the emitting is done.
    std::string paintedNv12(std::int64_t index) {
        test::paintFrame(storage.view(), static_cast<int>(index));
        return test::nv12Of(storage.view());
    }

    std::wstring base() const { return backupPartsFor(partial).backupBase; }
    std::wstring finalPath() const { return base() + L".mp4"; }
    // The first part carries no number; the second ends in " 2.avi", the third in " 3.avi".
    std::wstring backupPath(int number) const {
        return base() + kBackupMarker + (number == 1 ? L"" : L" " + std::to_wstring(number)) +
               L".avi";
    }

    // Feeds the mix with the tone up to the 48 kHz position of elapsed, as
    // the sources would have by then.
    void soundUntil(std::int64_t elapsed) {
        const std::int64_t position = elapsed * mixRate / kSecond;
        test::mixTone(output->mix(), mixed, position);
        mixed = std::max(mixed, position);
    }

    HResult apartment = -1;
    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    std::unique_ptr<test::WriterScript> script;
    // Atomic, so that the clock can be read on another thread while a test moves it.
    std::atomic<std::int64_t> clock{0};
    // Position in the mix, in audio frames, up to which the tone has been fed.
    std::int64_t mixed = 0;
    int commits = 0;
    Mp4OutputEnvironment environment;
    FrameStorage storage;
    // Declared last and so destroyed first, while the script, clock and environment it uses still
    // exist.
    std::unique_ptr<Mp4WriterOutput> output;
};

// Checks that the blocks follow each other without gap or overlap and add up to the given number
// of frames. A frame is 4 bytes, two 16-bit channels. Each end is worked out from the running
// total, so rounding does not pile up: 1024 frames end at 213 333, 2048 at 426 666 and 3072 at 640
// 000. A failed assertion here leaves only this helper; the calling test goes on.
void expectContiguous(const std::vector<test::WriterScript::Sample>& audio, std::int64_t frames) {
    std::int64_t time = 0;
    std::int64_t total = 0;
    for (const test::WriterScript::Sample& block : audio) {
        ASSERT_EQ(block.time, time) << "block " << total;
        total += static_cast<std::int64_t>(block.bytes.size()) / 4;
        time = total * kSecond / mixRate;
        ASSERT_EQ(block.time + block.duration, time);
    }
    EXPECT_EQ(total, frames);
}

TEST_F(Mp4Output, QueuesFramesWhileTheOpenRunsAndWritesThemOldestFirst) {
    script->openHeld = true;
    open(true);
    for (std::int64_t n = 0; n < 10; ++n) {
        emit(n);
    }
    EXPECT_EQ(output->queuedFrames(), 10u);
    EXPECT_TRUE(script->samples.empty());
    EXPECT_EQ(session.encoder, 0) << "still preparing";
    // Ten frames at 30 fps cover a third of a second, which is still the first half-second slot of
    // the backup.
    EXPECT_EQ(output->backup().writer().videoFrames, 1u) << "the backup runs meanwhile";

    // The stop comes while the open still runs: the end waits for it.
    bool waited = false;
    // The callback runs while the output waits. It has to release the open itself, since this
    // thread is blocked in drainPending() and nothing else would.
    output->keepAudioWhileWaiting([&] {
        waited = true;
        script->releaseOpen();
    });
    EXPECT_TRUE(output->drainPending(true));
    EXPECT_TRUE(waited);
    EXPECT_EQ(output->queuedFrames(), 0u);
    // These frames come after the queue has been emptied; together with the first ten they must
    // give one unbroken sequence.
    for (std::int64_t n = 10; n < 15; ++n) {
        emit(n);
    }
    output->finishOutput(slotTime(15), 15);

    const auto video = script->video();
    ASSERT_EQ(video.size(), 15u);
    for (std::size_t k = 0; k < video.size(); ++k) {
        EXPECT_EQ(video[k].time, slotTime(k)) << k;
        EXPECT_EQ(video[k].duration, slotTime(k + 1) - slotTime(k)) << k;
        // Every emit painted over the same storage, so matching bytes show that the queue kept
        // copies of the pictures.
        EXPECT_EQ(video[k].bytes, paintedNv12(static_cast<std::int64_t>(k))) << k;
    }
    EXPECT_EQ(script->path, partial);
    EXPECT_EQ(script->width, 64);
    EXPECT_EQ(script->fps, 30);
    EXPECT_TRUE(script->hasAudio);
    EXPECT_EQ(script->createdWithHardware, std::vector<bool>{false});
    EXPECT_EQ(session.encoder, static_cast<std::int32_t>(EncoderKind::H264Cpu));
    EXPECT_TRUE(session.mp4EncoderStarted);
    // No tone was mixed in this test, yet the track has to span all 15 frames: half a second, or
    // 24 000 audio frames.
    expectContiguous(script->audio(), slotTime(15) * mixRate / kSecond);

    // Exactly one file is left: the MP4 under its final name.
    EXPECT_EQ(session.path, finalPath());
    EXPECT_TRUE(test::fileExists(finalPath()));
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backupPath(1)));
    EXPECT_EQ(script->finalizes, 1);
}

TEST_F(Mp4Output, HoldsUpToThreeMebibytesOfFramesThenEachFrameWaits) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        bool eco;
        int waitsAt;  // the first frame that waits for the open
    };
    // The limit is 3 145 728 bytes, and an NV12 picture takes width x height x 1.5. At 1080p that
    // is 3 110 400, so one fits and frame 1 waits; at 720p it is 1 382 400, so two fit and frame 2
    // waits. The eco picture of 777 600 bytes would fit, but eco queues nothing.
    const Case cases[] = {
        {"1080p: one frame", 1920, 1080, false, 1},
        {"720p: two frames", 1280, 720, false, 2},
        {"eco: every frame waits", 960, 540, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.eco = c.eco;
        freshRecording();
        script->openHeld = true;
        open(true, c.width, c.height);
        // Declared outside the loop so that the callback can tell which frame is being emitted
        // when the wait begins.
        int current = 0;
        int waitedAt = -1;
        output->keepAudioWhileWaiting([&] {
            // The callback may run several times in one wait; only the first call counts.
            if (waitedAt < 0) {
                waitedAt = current;
            }
            script->releaseOpen();
        });
        for (current = 0; current < 4; ++current) {
            emit(current);
        }
        EXPECT_EQ(waitedAt, c.waitsAt);
        const auto video = script->video();
        // Waiting must not cost a frame: all four arrive, in order.
        ASSERT_EQ(video.size(), 4u);
        for (std::size_t k = 0; k < video.size(); ++k) {
            EXPECT_EQ(video[k].time, slotTime(k));
        }
        output->closeOutput();
    }
}

// The open takes 3 s. The recording goes on meanwhile (small frames fit the
// queue) or, in eco mode, waits at its first frame; either way the sound of
// those 3 s must reach the MP4 and the backup, although the mix itself holds
// only 2 s.
TEST_F(Mp4Output, TheSoundOfAThreeSecondOpenIsKept) {
    struct Case {
        const char* name;
        bool eco;
        std::int32_t fps;
    };
    const Case cases[] = {
        {"the loop runs on", false, 30},
        {"eco: the first frame waits", true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.eco = c.eco;
        settings.fps = c.fps;
        freshRecording();
        // The new recording has a new mix that starts at 0, so the tone must start there as well.
        mixed = 0;
        script->openHeld = true;
        // A failed finalize keeps the backup on disk, where its sound can be compared with the
        // MP4's.
        script->finalizeFailure = L"keep the backup";
        open(true);
        const auto releaseAfterThreeSeconds = [&] {
            if (clock >= 3 * kSecond) {
                script->releaseOpen();
            }
        };
        // While a frame waits, the sources go on delivering in 20 ms packets.
        int waits = 0;
        // Time stands still during a wait unless this moves it. In eco mode the first frame waits
        // from 0, so it takes 150 calls of 20 ms to reach the release at 3 s.
        output->keepAudioWhileWaiting([&] {
            ++waits;
            clock += 20 * kMillisecond;
            soundUntil(clock);
            releaseAfterThreeSeconds();
        });

        std::int64_t n = 0;
        // The waiting callback moves the same clock, so after a wait the loop carries on from the
        // later time.
        for (; clock <= 5 * kSecond; clock += 10 * kMillisecond) {
            const std::int64_t elapsed = clock;
            soundUntil(elapsed);
            if (n > 0) {
                output->pumpAudio(elapsed);
            }
            if (slotTime(n) <= elapsed) {
                // Skips the slots missed during a wait: with n at 1 and the clock at 3.01 s, 15
                // fps gives slot 45. The maximum is needed because slot times are rounded down: at
                // 333 333 and 30 fps the division gives 0 although slot 1 is already due.
                const std::int64_t target = std::max(n, elapsed * settings.fps / kSecond);
                emitAt(n, target, 1, elapsed);
                n = target + 1;
            }
            releaseAfterThreeSeconds();
        }
        // Guards the cases themselves: the small frames must never have waited, and the eco frame
        // must have.
        EXPECT_EQ(waits > 0, c.eco);
        output->drainPending(true);
        // n is now one past the last slot shown, so this is the end of the last frame.
        const std::int64_t duration = slotTime(n);
        soundUntil(duration);
        try {
            output->finishOutput(duration, n);
            FAIL() << "the finalize was to fail";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, L"keep the backup");
        }
        output->closeOutput();

        const std::int64_t frames = duration * mixRate / kSecond;
        expectContiguous(script->audio(), frames);
        const std::string pcm = script->audioPcm();
        EXPECT_EQ(test::firstSilentWindow(pcm), -1) << "the tone runs through the open";

        const test::AviContents backup = test::readAviContents(test::readFile(backupPath(1)));
        ASSERT_TRUE(backup.valid);
        EXPECT_EQ(backup.audio, pcm) << "the backup has the same sound";
        EXPECT_EQ(backup.rate, 2u);
        // Five seconds at two pictures per second make at least ten, the pictures for the time of
        // the wait included.
        EXPECT_GE(backup.frames.size(), 10u);
    }
}

TEST_F(Mp4Output, HeldSoundStopsAtThirtySecondsAndStaysContiguous) {
    script->openHeld = true;
    open(true);
    for (; clock <= 40 * kSecond; clock += 20 * kMillisecond) {
        soundUntil(clock);
        output->pumpAudio(clock);
    }
    const std::int64_t held = output->queuedAudioFrames();
    EXPECT_LE(held, kMaxPendingAudioFrames);
    // Sound is held in whole blocks, so it stops less than one block short of the limit; together
    // the two checks show that the limit is used up and not passed.
    EXPECT_GT(held, kMaxPendingAudioFrames - kMp4AudioBlockFrames);
    script->releaseOpen();
    output->drainPending(true);
    output->pumpAudio(40 * kSecond);
    // No frame is emitted in this test; 1200 is simply 40 s at 30 fps.
    output->finishOutput(40 * kSecond, 1200);

    expectContiguous(script->audio(), 40 * mixRate);
    // Beyond the held 30 s the mix keeps its own 2 s; what came later is lost
    // as silence, and the timeline goes on without a gap.
    const std::int64_t silentFrom = test::firstSilentWindow(script->audioPcm());
    // Thirty held seconds and the two in the mix put the first silence near 32 s. The tolerance of
    // 480 frames is 10 ms.
    EXPECT_NEAR(static_cast<double>(silentFrom), static_cast<double>(held + mixMaxFrames), 480);
}

TEST_F(Mp4Output, AudioTrailsTheClockInWholeBlocksAndEndsWithTheLastFrame) {
    open(true);
    ASSERT_TRUE(output->drainPending(true));
    std::int64_t expected = 0;
    // The third time is just 1 ms, or 48 audio frames, after the second, far less than a block, so
    // it tests that a remainder is left waiting.
    for (const std::int64_t elapsed :
         {kSecond / 10, kSecond / 2, kSecond / 2 + kMillisecond, 9 * kSecond / 10}) {
        soundUntil(elapsed);
        output->pumpAudio(elapsed);
        const std::int64_t target = (elapsed - kAudioLag) * mixRate / kSecond;
        // Only whole blocks leave the mix; up to 1023 frames stay behind for the next call.
        while (target - expected > 1023) {
            expected += 1024;
        }
        // The mix and the backup must have moved by the same amount: sound taken from the one has
        // gone into the other.
        EXPECT_EQ(output->mix().readPos(), expected) << elapsed;
        EXPECT_EQ(output->backup().writer().audioFrames, expected);
    }
    soundUntil(kSecond);
    output->finishOutput(kSecond, 30);

    const auto audio = script->audio();
    ASSERT_FALSE(audio.empty());
    for (std::size_t k = 0; k + 1 < audio.size(); ++k) {
        EXPECT_EQ(audio[k].bytes.size(), 4096u) << k;
    }
    // 48 000 frames are 46 blocks of 1024 and a rest of 896, so the last block has 3584 bytes.
    EXPECT_EQ(audio.back().bytes.size(), (48'000u % 1024u) * 4u) << "the last block is shorter";
    expectContiguous(audio, 48'000);
    EXPECT_EQ(test::firstSilentWindow(script->audioPcm()), -1);
}

TEST_F(Mp4Output, AFailedOpenSurfacesAtTheNextFrameAndTheBackupStays) {
    const std::wstring failure =
        std::wstring(kMessageMp4CreateFailed) + hresultSuffix(static_cast<HResult>(0x80070057));
    script->openHeld = true;
    script->createFailure = failure;
    QuietSessionPlatform platform;
    session.platform = &platform;
    std::int64_t failedAt = -1;
    // Runs inside the session frame because the hint in the message and the removal of the empty
    // file are its work, done when the exception reaches it.
    runSession(session, settings, [&](Session&, const Settings&) {
        storage = FrameStorage(64, 48);
        output = std::make_unique<Mp4WriterOutput>(session, settings, 64, 48, false, environment);
        try {
            for (std::int64_t n = 0; n < 5; ++n) {
                emit(n);
            }
            script->releaseOpen();
            script->waitForCreate();
            // The writer's failure has to be known to the output before frame 5. Without this wait
            // that frame might still be queued and the error would surface at a later one.
            while (!output->openDone()) {
                std::this_thread::yield();
            }
            for (std::int64_t n = 5; n < 10; ++n) {
                failedAt = n;
                emit(n);
            }
            // Reached only if no frame threw, which makes the check for 5 below fail.
            failedAt = -1;
        } catch (...) {
            // Finishes the backup and releases the writer before the session frame deals with the
            // files; the exception is then passed on unchanged.
            output->closeOutput();
            throw;
        }
    });
    EXPECT_EQ(failedAt, 5);
    // Nothing reached the MP4: the session offers the AVI mode and removes the
    // empty file; the backup with the frames so far stays, complete.
    EXPECT_EQ(session.message, failure + kHintAvi);
    EXPECT_TRUE(session.path.empty());
    EXPECT_FALSE(test::fileExists(partial));
    const test::AviContents backup = test::readAviContents(test::readFile(backupPath(1)));
    ASSERT_TRUE(backup.valid);
    EXPECT_EQ(backup.flags, 0x110u);
    // The five accepted frames all lie in the first half second, so the backup has one picture.
    EXPECT_EQ(backup.frames.size(), 1u);
    EXPECT_EQ(script->events.back(), "released");
}

// A recording that fails before its first frame (no sound server, a full
// disk at the start) leaves no backup that looks like a recording.
TEST_F(Mp4Output, ABackupThatHoldsNoFrameIsDeleted) {
    open(true);
    // The backup file exists as soon as the output does, before any frame, so closing has to
    // remove it when it stayed empty.
    ASSERT_TRUE(test::fileExists(backupPath(1)));
    output->closeOutput();
    EXPECT_FALSE(test::fileExists(backupPath(1)));

    freshRecording();
    open(true);
    emit(0);
    output->closeOutput();
    EXPECT_TRUE(test::fileExists(backupPath(1))) << "one frame is a recording";

    freshRecording();
    environment.openStream = [](const std::wstring&) -> std::unique_ptr<FileStream> {
        return nullptr;
    };
    // Here the constructor throws, so there is no output to close; it must clean up by itself.
    EXPECT_THROW(open(true), Failure);
    EXPECT_FALSE(test::fileExists(backupPath(1))) << "the reserved name goes too";
}

TEST_F(Mp4Output, TheHardwareSettingReachesTheWriterWithItsSoftwareFallback) {
    struct Case {
        const char* name;
        bool hardware;
        bool refuseHardware;
        // The attempts in order, each true for hardware; a refusal adds a second attempt in
        // software.
        std::vector<bool> creates;
        EncoderKind kind;
    };
    const Case cases[] = {
        {"software", false, false, {false}, EncoderKind::H264Cpu},
        {"hardware", true, false, {true}, EncoderKind::IntelH264},
        {"hardware refused before writing", true, true, {true, false}, EncoderKind::H264Cpu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.hardware = c.hardware;
        freshRecording();
        script->refuseHardware = c.refuseHardware;
        open(false);
        emit(0);
        // Emitting alone may leave the frame queued behind the open. After the drain the attempts
        // and the encoder kind are settled and can be read.
        ASSERT_TRUE(output->drainPending(true));
        EXPECT_EQ(script->createdWithHardware, c.creates);
        EXPECT_EQ(session.encoder, static_cast<std::int32_t>(c.kind));
        EXPECT_EQ(script->video().size(), 1u);
        output->closeOutput();
    }
}

TEST_F(Mp4Output, WithoutAThreadTheOpenRunsBeforeTheRecordingGoesOn) {
    // Fails in the way std::thread does when the system has no thread to give.
    environment.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    open(false);
    EXPECT_TRUE(output->openDone());
    // The writer was created on the test's own thread, so the constructor did the open itself.
    EXPECT_EQ(script->createThread, std::this_thread::get_id());
    emit(0);
    EXPECT_EQ(output->queuedFrames(), 0u);
    EXPECT_EQ(script->video().size(), 1u);
}

TEST_F(Mp4Output, CloseWaitsForTheOpenBeforeReleasingTheWriter) {
    script->openHeld = true;
    open(false);
    for (std::int64_t n = 0; n < 3; ++n) {
        emit(n);
    }
    // closeOutput() blocks this thread until the open ends, so the release must come from another.
    // The 30 ms give the close time to begin waiting first.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        script->releaseOpen();
    });
    output->closeOutput();
    releaser.join();
    EXPECT_FALSE(output->openPending());
    EXPECT_EQ(output->queuedFrames(), 0u);
    // The order matters: a release before "created" would mean that the writer was let go while
    // its open still ran.
    EXPECT_EQ(script->events, (std::vector<std::string>{"created", "released"}));
    EXPECT_TRUE(script->samples.empty()) << "queued frames are dropped, not written";
    // The backup part stays on disk, finished.
    const test::AviContents backup = test::readAviContents(test::readFile(backupPath(1)));
    EXPECT_EQ(backup.flags, 0x110u);
}

// Half-second slots: frames 0…44 (1.5 s), a stall until 7 s, frames to 8 s.
TEST_F(Mp4Output, TheBackupHasTwoFramesPerSecondBridgesGapsAndCheckpointsEachSecond) {
    script->finalizeFailure = L"keep the backup";
    open(true);
    std::vector<std::int64_t> checkpointedAt;
    // Emits one frame and notes its slot if the stream was committed meanwhile. The count is taken
    // before the audio is pumped, so commits made there are seen too.
    const auto frame = [&](std::int64_t n, std::int64_t target) {
        const int before = commits;
        soundUntil(slotTime(target));
        if (n > 0) {
            output->pumpAudio(slotTime(target));
        }
        emitAt(n, target, 1, slotTime(target));
        if (commits != before) {
            EXPECT_EQ(commits - before, 2) << "a checkpoint flushes and commits twice";
            checkpointedAt.push_back(target);
        }
    };
    for (std::int64_t n = 0; n < 45; ++n) {
        frame(n, n);
    }
    // The stall: 45 frames reach 1.5 s, and the next picture belongs to slot 210, at 7 s.
    frame(45, 210);
    for (std::int64_t n = 211; n < 240; ++n) {
        frame(n, n);
    }
    soundUntil(8 * kSecond);
    EXPECT_THROW(output->finishOutput(8 * kSecond, 240), Failure);
    output->closeOutput();
    // Slots 0, 30 and 210 are 0 s, 1 s and 7 s. No frame arrives during the stall to start a
    // checkpoint, and the next one would be due at slot 240, where the recording ends.
    EXPECT_EQ(checkpointedAt, (std::vector<std::int64_t>{0, 30, 210}));

    const test::AviContents backup = test::readAviContents(test::readFile(backupPath(1)));
    ASSERT_TRUE(backup.valid);
    EXPECT_EQ(backup.flags, 0x110u);
    EXPECT_EQ(backup.rate, 2u);
    // Slots 0, 1, 2; the stall to slot 14 bridged by 8 copies; slot 15.
    ASSERT_EQ(backup.frames.size(), 12u);
    // Indexes 3 to 10 are the eight equal pictures of the stall; 11 is the new one of slot 15.
    for (std::size_t k = 4; k < 11; ++k) {
        EXPECT_EQ(backup.frames[k], backup.frames[3]) << k;
    }
    EXPECT_NE(backup.frames[11], backup.frames[10]);
    // The 12 slots of the stall show 8 pictures: the sound of the last 4
    // (5.5 s to 7.5 s) is left out with them, so that the rest of the part
    // keeps picture and sound together.
    EXPECT_EQ(backup.audioFrames, 6u * 48'000u);
    std::string expected = script->audioPcm();
    // The lost sound starts at 5.5 s, which is frame 264 000, and lasts 2 s, which is 96 000
    // frames; times 4 gives bytes.
    expected.erase(264'000 * 4, 96'000 * 4);
    EXPECT_TRUE(backup.audio == expected) << "the sound of the MP4 less the lost slots";
}

TEST_F(Mp4Output, TheBackupSplitsIntoNumberedPartsAtTheAviLimits) {
    struct Case {
        const char* name;
        AviLimits limits;
        bool mp4Fails;
    };
    // The limits are file bytes, then index bytes. An AVI index entry takes 16 bytes, so the
    // second case has room for three; in each case the other limit is far too large to be met.
    const Case cases[] = {
        {"file size, MP4 failed", {6'000, 8'000'000}, true},
        {"index size, MP4 failed", {1'800'000'000, 16 * 3}, true},
        {"file size, MP4 saved", {6'000, 8'000'000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must precede open(), which hands the environment to the output.
        environment.limits = c.limits;
        freshRecording();
        if (c.mp4Fails) {
            script->finalizeFailure = L"keep the backup";
        }
        open(false);
        for (std::int64_t n = 0; n < 300; ++n) {  // 10 s: 20 backup frames
            emit(n);
        }
        // Stays empty when the finish succeeds, which tells the two outcomes apart below.
        std::wstring message;
        try {
            output->finishOutput(slotTime(300), 300);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        output->closeOutput();
        const std::vector<std::wstring>& parts = output->backup().parts().backupParts;
        EXPECT_TRUE(parts.empty()) << "the list is freed at the end";
        if (!c.mp4Fails) {
            EXPECT_EQ(message, L"");
            EXPECT_EQ(session.path, finalPath());
            for (int number = 1; number <= 8; ++number) {
                EXPECT_FALSE(test::fileExists(backupPath(number))) << number;
            }
            continue;
        }
        EXPECT_EQ(message, L"keep the backup");
        std::size_t frames = 0;
        int number = 1;
        // Stops at the first number that has no file. A gap in the numbering would therefore leave
        // pictures uncounted, and the total below would fall short of 20.
        for (; test::fileExists(backupPath(number)); ++number) {
            const test::AviContents part =
                test::readAviContents(test::readFile(backupPath(number)));
            ASSERT_TRUE(part.valid) << number;
            EXPECT_EQ(part.flags, 0x110u) << "every part is finished";
            EXPECT_EQ(part.totalFrames, part.frames.size());
            EXPECT_TRUE(verifySaved(backupPath(number)));
            frames += part.frames.size();
        }
        // The loop ends one past the last part, so number - 1 is how many there are.
        EXPECT_GE(number - 1, 3) << "split at least twice";
        // Ten seconds at two pictures per second: none is lost or doubled where one part ends and
        // the next begins.
        EXPECT_EQ(frames, 20u);
        EXPECT_TRUE(test::fileExists(partial)) << "the partial MP4 stays too";
    }
}

}  // namespace
}  // namespace zelk
