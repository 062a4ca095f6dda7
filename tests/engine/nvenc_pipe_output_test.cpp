/*
 * Checks the output that streams frames and sound to ffmpeg, mostly against a scripted fake
 * process, so that each byte, write and failure can be placed exactly. The fixture holds the
 * scripts, the session and the settings; a case changes the settings, calls freshRecording(),
 * adjusts the pipe script, and then opens the output. Frames and sound are fed by slot number
 * through emitAt() and soundUntil(). Afterwards the tests compare the captured stream, the
 * session's state and the files left on disk. A last test uses a real child process that never
 * reads its input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/ffmpeg_process.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/decode_check.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/pipe_stream.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

// One second in the 100 ns units of all times here.
constexpr std::int64_t kSecond = 10'000'000;

// The factories in the environment capture the fixture, and the fakes they make work on its pipe
// and writer members. Changing those members in place therefore reaches the next process or writer
// without building new factories.
class NvencPipe : public ::testing::Test {
protected:
    void SetUp() override {
        apartment = defaultSessionPlatform().initializeApartment();
        settings.saveFolder = folder.path();
        settings.fps = 30;
        settings.hardware = true;
        settings.ffmpegPath = L"ffmpeg-nvenc";
        environment.createProcess = [this] { return std::make_unique<test::FakeFfmpeg>(pipe); };
        environment.mp4.createWriter = [this] {
            return std::make_unique<test::FakeMp4Writer>(writer);
        };
        freshRecording();
    }

    // The output is destroyed while the apartment is still open. Only a successful initialization,
    // a result of zero or more, is paired with an uninitialize call.
    void TearDown() override {
        output.reset();
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    // Order matters around this call. The settings must be final before it, since the session is
    // reset from them and the path from their folder; pipe fields such as failWriteAt or starts
    // must be set after it, since the script is replaced here. The old output goes first because
    // it still works with the old pipe and session. The counter of mixed sound, the writer script
    // and the environment are left as they are.
    void freshRecording() {
        output.reset();
        pipe = test::PipeScript{};
        session.reset(settings, nullptr);
        session.path = makeRecordingPath(settings.saveFolder, false);
        partial = session.path;
    }

    // Opening already writes the stream header, so a failure there throws from this call and
    // leaves the output null.
    void open(bool hasAudio, std::int32_t width = 64, std::int32_t height = 48) {
        width_ = width;
        height_ = height;
        storage = FrameStorage(width, height);
        output = openMp4Output(session, settings, width, height, hasAudio, environment);
    }

    // Computed from the slot number each time, so rounding does not add up: at 30 fps slot 1 is
    // 333,333 and slot 30 is exactly 10,000,000.
    std::int64_t slotTime(std::int64_t n) const { return n * kSecond / settings.fps; }

    // Emits one picture, painted for the target slot, that stands for repeat slots starting at n.
    // With n = 30, target = 33 and repeat = 4 it fills slots 30 to 33, and the session then lasts
    // until slot 34 starts. The duration moves on only after the emit, so a frame that throws is
    // not counted.
    void emitAt(std::int64_t n, std::int64_t target, std::int32_t repeat) {
        test::paintFrame(storage.view(), static_cast<int>(target));
        output->emitFrame(storage.view(), n, slotTime(target), slotTime(target + 1), repeat,
                          slotTime(target));
        session.duration = slotTime(target + 1);
    }

    // Mixes the tone from where it last stopped up to the given time, as 48 kHz positions: slot 60
    // at 30 fps is 20,000,000, which gives 96,000. The maximum keeps the counter from going back
    // when an earlier time is asked for.
    void soundUntil(std::int64_t time) {
        const std::int64_t position = time * mixRate / kSecond;
        test::mixTone(output->mix(), mixed, position);
        mixed = std::max(mixed, position);
    }

    // Paints over the shared frame storage, so it belongs after the recording, when no emitted
    // frame is needed there any more.
    std::string paintedNv12(std::int64_t index) {
        test::paintFrame(storage.view(), static_cast<int>(index));
        return test::nv12Of(storage.view());
    }

    // Taken from the remembered partial path, because session.path becomes the MP4's name once it
    // is published.
    std::wstring base() const { return backupPartsFor(partial).backupBase; }
    std::wstring backupPath() const { return base() + kBackupMarker + L".avi"; }

    // Starts as a failure code, so TearDown() does not leave an apartment that was never entered.
    HResult apartment = -1;
    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    test::PipeScript pipe;
    test::WriterScript writer;
    NvencPipeEnvironment environment;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int64_t mixed = 0;
    FrameStorage storage;
    // Declared last, so it is destroyed before the storage, scripts and session it was opened
    // with.
    std::unique_ptr<RecordingOutput> output;
};

TEST_F(NvencPipe, TheStreamStartsWithTheStreamingAviHeaderByteForByte) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::int32_t fps;
        bool audio;
    };
    for (const Case& c :
         {Case{640, 360, 30, true}, Case{1280, 720, 15, false}, Case{1920, 1080, 30, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Set before freshRecording(), which resets the session from these settings.
        settings.fps = c.fps;
        freshRecording();
        open(c.audio, c.width, c.height);
        ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
        const std::string expected = test::expectedPipeHeader(c.width, c.height, c.fps, c.audio);
        // Checks the expectation itself: the sound's part of the header adds 100 bytes to the 224
        // of a stream with video alone.
        EXPECT_EQ(expected.size(), c.audio ? 324u : 224u);
        // No frame has been emitted yet, so the stream must hold the header and nothing else.
        EXPECT_EQ(pipe.stream, expected);
        EXPECT_EQ(pipe.writeSizes, std::vector<std::size_t>{expected.size()}) << "one write";
        output->closeOutput();
    }
}

TEST_F(NvencPipe, FramesAndSoundFollowInOrderAndTheMp4IsKept) {
    open(true);
    // Slots 0…29, one late frame standing for slots 30…33, then 34…59.
    std::vector<std::int64_t> audioTargets;  // the 48 kHz position due after each frame
    // The slot painted into each video chunk, one entry per slot: entries 30 to 33 all hold 33.
    std::vector<std::int64_t> pictures;
    std::int64_t n = 0;
    // 57 emits fill the 60 slots: 30 single ones, the late one for four slots, and 26 more.
    while (n < 60) {
        const std::int64_t target = n == 30 ? 33 : n;
        soundUntil(slotTime(target));
        emitAt(n, target, static_cast<std::int32_t>(target - n + 1));
        for (std::int64_t copy = n; copy <= target; ++copy) {
            pictures.push_back(target);
        }
        // Sound is held back by the lag, 625,000 units. Frames 0 and 1 start earlier than that, so
        // the maximum gives 0; frame 2 gives (666,666 − 625,000) × 48,000 / 10,000,000 = 199, and
        // the late frame at slot 33 gives 49,800.
        audioTargets.push_back(
            std::max<std::int64_t>(0, (slotTime(target) - kAudioLag) * mixRate / kSecond));
        n = target + 1;
    }
    soundUntil(slotTime(60));
    output->finishOutput(slotTime(60), 60);

    const test::PipeStream stream = test::parsePipeStream(pipe.stream, 64, 48, 30, true);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.videoChunks, 60u) << "every period of the timeline";
    std::size_t frame = 0;
    std::uint64_t audio = 0;
    std::size_t emitted = 0;
    // Walks the chunks in stream order, adding up the sound so far, so that each new picture can
    // be checked against the sound written ahead of it.
    for (const test::PipeChunk& chunk : stream.chunks) {
        if (chunk.id == "00db") {
            ASSERT_LT(frame, pictures.size());
            EXPECT_EQ(chunk.data, paintedNv12(pictures[frame])) << frame;
            // The sound before a frame reaches 62.5 ms behind the frames
            // before it, never further.
            if (frame > 0 && pictures[frame] != pictures[frame - 1]) {
                EXPECT_EQ(audio, static_cast<std::uint64_t>(audioTargets[emitted])) << frame;
                ++emitted;
            }
            ++frame;
        } else {
            // One sound frame takes 4 bytes.
            audio += chunk.data.size() / 4;
        }
    }
    EXPECT_EQ(stream.audioFrames, 2u * 48'000u) << "the sound up to the end of the last frame";
    // The sound chunks are joined first, so a gap at the border between two chunks would show as
    // well. The expected −1 says that no silent window was found.
    EXPECT_EQ(test::firstSilentWindow([&] {
                  std::string pcm;
                  for (const test::PipeChunk& chunk : stream.chunks) {
                      if (chunk.id == "01wb") {
                          pcm += chunk.data;
                      }
                  }
                  return pcm;
              }()),
              -1);
    EXPECT_EQ(pipe.stops, std::vector<int>{20'000}) << "ffmpeg gets 20 s to finish";
    EXPECT_EQ(session.path, base() + L".mp4");
    EXPECT_TRUE(test::fileExists(session.path));
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backupPath()));
}

TEST_F(NvencPipe, FailuresCarryTheirMessagesAndKeepTheBackup) {
    struct Case {
        const char* name;
        // Counted from 0, with −1 for no failing write. Frame 10 starts at write 5 + 4 × 8 = 37,
        // so write 40 is its PCM, at 10/30 = 0.33 s. Frame 20 starts at 5 + 4 × 18 = 77, at 0.67
        // s, and its PCM is write 80.
        int failWriteAt;
        int exitCode;
        std::wstring message;
        // The failure comes while opening, so no output exists afterwards.
        bool atOpen;
    };
    // Writes: 0 the header; per frame: chunk header, frame, then per audio
    // chunk: chunk header, PCM (from frame 2 on one chunk a frame, so frame k
    // is written at 5 + 4 (k - 2)).
    const Case cases[] = {
        // Within the first half second the backup holds no more than the
        // first picture: the message does not send the user to it.
        {"header", 0, 0, kMessageNvencStoppedAtStart, true},
        {"first frame", 2, 0, kMessageNvencStoppedAtStart, false},
        {"sound at 0.33 s", 40, 0, kMessageNvencStoppedAtStart, false},
        {"frame's chunk header at 0.67 s", 77, 0, kMessageNvencStopped, false},
        {"sound at 0.67 s", 80, 0, kMessageNvencStopped, false},
        {"exit code 1", -1, 1, kMessageNvencFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshRecording();
        // freshRecording() leaves this counter alone; without the reset the tone of a later case
        // would start where the case before stopped.
        mixed = 0;
        // Set after freshRecording(), which would put back the defaults.
        pipe.failWriteAt = c.failWriteAt;
        pipe.exitCode = c.exitCode;
        std::wstring message;
        try {
            open(true);
            for (std::int64_t n = 0; n < 30; ++n) {
                soundUntil(slotTime(n));
                emitAt(n, n, 1);
            }
            soundUntil(slotTime(30));
            output->finishOutput(slotTime(30), 30);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        EXPECT_EQ(message, c.message);
        // When open() throws, its assignment does not happen and the pointer stays null from
        // freshRecording().
        EXPECT_EQ(output == nullptr, c.atOpen);
        if (output) {
            // Closing twice must do no harm: the stop count checked below would show a second stop
            // of the process.
            output->closeOutput();
            output->closeOutput();
        }
        EXPECT_FALSE(pipe.running) << "the process is ended";
        // The stand-in still finishes its MP4 when its input ends with exit
        // code 0: a file that verifies is published all the same, the
        // backups stay; otherwise the session decides about the partial file.
        const bool finished = !c.atOpen && c.exitCode == 0;
        EXPECT_EQ(test::fileExists(base() + L".mp4"), finished);
        EXPECT_EQ(test::fileExists(partial), !finished);
        EXPECT_EQ(session.published, finished);
        EXPECT_EQ(session.path, finished ? base() + L".mp4" : partial);
        if (c.atOpen) {
            EXPECT_FALSE(test::fileExists(backupPath())) << "a backup without a frame is deleted";
            continue;
        }
        const test::AviContents backup = test::readAviContents(test::readFile(backupPath()));
        ASSERT_TRUE(backup.valid);
        EXPECT_EQ(backup.flags, 0x110u) << "finished when the output closed";
        // With no failing write all 30 frames go through, one second: two backup pictures, 48,000
        // samples and the normal 20 s for ffmpeg to finish. The bad exit code shows only at that
        // point.
        if (c.exitCode != 0) {
            EXPECT_EQ(backup.frames.size(), 2u);
            EXPECT_EQ(backup.audioFrames, 48'000u) << "all of the sound";
            EXPECT_EQ(pipe.stops, (std::vector<int>{20'000}));
        } else if (!c.atOpen) {
            EXPECT_EQ(pipe.stops, (std::vector<int>{3'000}))
                << "after a failure ffmpeg is waited for 3 s";
        }
    }
}

// The file ffmpeg writes, opened beside it to be flushed: how often, from
// which thread, and whether the flush holds.
class FlushWatch final : public test::ForwardingFileSystem {
public:
    // Atomic because the flushing thread changes these while the test's thread waits on them and
    // reads them.
    std::atomic<int> opens = 0;
    std::atomic<int> flushes = 0;
    std::atomic<bool> onRecordingThread = false;
    std::atomic<bool> failing = false;
    // Taken when the watch is built, so it has to be built on the thread that emits the frames.
    const std::thread::id recordingThread = std::this_thread::get_id();

    // A file that cannot be opened yet is passed on as null and not counted, so opens tells of
    // successful ones only.
    std::unique_ptr<CheckedFile> openToFlush(const std::wstring& path) override {
        std::unique_ptr<CheckedFile> file = real.openToFlush(path);
        if (!file) {
            return nullptr;
        }
        ++opens;
        return std::make_unique<Watched>(*this, std::move(file));
    }

private:
    // Forwards to the real file and reports to the watch by reference, so the watch must outlive
    // each file it hands out.
    class Watched final : public CheckedFile {
    public:
        Watched(FlushWatch& watch, std::unique_ptr<CheckedFile> file)
            : watch_(watch), file_(std::move(file)) {}
        bool readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
            return file_->readAt(offset, buffer, size);
        }
        bool size(std::uint64_t& bytes) override { return file_->size(bytes); }
        // The count goes up before the real flush runs, so a waiting test may continue before the
        // result is known. When failing is set the real flush is skipped and false returned.
        bool flush() override {
            ++watch_.flushes;
            if (std::this_thread::get_id() == watch_.recordingThread) {
                watch_.onRecordingThread = true;
            }
            return !watch_.failing && file_->flush();
        }

    private:
        FlushWatch& watch_;
        std::unique_ptr<CheckedFile> file_;
    };
};

// What ffmpeg writes is made durable while it records, off the recording
// thread, once ffmpeg has written something; the recorder's handle is gone
// before the file is checked and named. A flush that fails ends the
// recording with the MP4's write message: at the next frame after the
// thread found it, or at the end.
TEST_F(NvencPipe, WhatFfmpegWritesIsMadeDurableWhileItRecords) {
    struct Case {
        const char* name;
        bool ffmpegWrote;
        bool failing;
    };
    for (const Case& c :
         {Case{"ffmpeg has written", true, false}, Case{"nothing written yet", false, false},
          Case{"the flush fails", true, true}}) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop; the output is closed, and the pointer in the environment
        // cleared, before it goes.
        FlushWatch watch;
        watch.failing = c.failing;
        environment.mp4.files = &watch;
        freshRecording();
        // The fake process writes nothing while frames arrive, so a small MP4 at the partial path
        // plays the part of ffmpeg's early output. It comes after freshRecording(), which chooses
        // that path.
        if (c.ffmpegWrote) {
            ASSERT_TRUE(test::writeFile(partial, test::minimalMp4()));
        }
        std::wstring message;
        try {
            open(false);
            emitAt(0, 0, 1);
            // Waits up to 10 s for the other thread. Without a file there is no flush to wait for.
            if (c.ffmpegWrote) {
                ASSERT_TRUE(test::waitUntil([&] { return watch.flushes > 0; }, 10'000));
            }
            // The wait may end before a failed flush has been reported, so these frames and the
            // finish give the output the chance to notice it. Either place leads to the same
            // message.
            for (std::int64_t n = 1; n < 30; ++n) {
                emitAt(n, n, 1);
            }
            output->finishOutput(slotTime(30), 30);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        output->closeOutput();
        EXPECT_EQ(message, c.failing ? kMessageMp4WriteFailed : L"");
        // One open for the whole recording: the handle is kept between flushes. With no file, no
        // open succeeds.
        EXPECT_EQ(watch.opens, c.ffmpegWrote ? 1 : 0);
        EXPECT_FALSE(watch.onRecordingThread);
        // The stand-in finishes its MP4 either way: published, with the
        // backup kept after the failure.
        EXPECT_TRUE(session.published);
        EXPECT_EQ(test::fileExists(backupPath()), c.failing);
        environment.mp4.files = nullptr;
    }
}

TEST_F(NvencPipe, TheSessionKnowsFfmpegWritesTheMp4) {
    open(true);
    ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
    // Already known after opening, before any frame.
    EXPECT_EQ(session.mp4Route, Mp4Route::FfmpegPipe);
    output->closeOutput();
}

TEST_F(NvencPipe, TheBitRateFollowsTheFrameSize) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::int64_t bitRate;
    };
    // Four bits per pixel, held between 1,200,000 and 8,500,000: 1920 × 1080 × 4 = 8,294,400 and
    // 960 × 540 × 4 = 2,073,600 lie between the limits; 640 × 360 × 4 = 921,600 is raised to the
    // lower one, and 2560 × 1440 × 4 = 14,745,600 is cut to the upper one.
    const Case cases[] = {
        {1920, 1080, 8'294'400}, {1280, 720, 3'686'400}, {640, 360, 1'200'000},
        {2560, 1440, 8'500'000}, {960, 540, 2'073'600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(nvencBitRate(c.width, c.height), c.bitRate);
        freshRecording();
        open(false, c.width, c.height);
        EXPECT_EQ(pipe.exe, L"ffmpeg-nvenc");
        // The partial path is among the arguments: ffmpeg writes straight into that file.
        const std::vector<std::wstring> expected =
            nvencArguments(partial, c.bitRate, false, nvencTestEncoder());
        EXPECT_EQ(pipe.arguments, expected);
        output->closeOutput();
    }
}

TEST_F(NvencPipe, WithoutAWorkingFfmpegTheMediaFrameworkWritesTheMp4Silently) {
    struct Case {
        const char* name;
        bool hardware;
        std::wstring ffmpeg;
        bool starts;
        // How often a process is tried: once when ffmpeg is wanted but does not start, not at all
        // when no path is set or hardware is off.
        int launches;
    };
    const Case cases[] = {
        {"ffmpeg does not start", true, L"missing-ffmpeg", false, 1},
        {"no ffmpeg chosen", true, L"", true, 0},
        {"hardware off", false, L"ffmpeg-nvenc", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.hardware = c.hardware;
        settings.ffmpegPath = c.ffmpeg;
        freshRecording();
        pipe.starts = c.starts;
        // No exception is expected here: the fallback happens inside the open, without a message.
        open(true);
        EXPECT_EQ(output->kind(), OutputKind::PlatformMp4);
        EXPECT_EQ(session.mp4Route, Mp4Route::MediaFramework) << "for the AVI hint";
        EXPECT_EQ(pipe.launches, c.launches);
        EXPECT_TRUE(pipe.stream.empty());
        EXPECT_TRUE(test::fileExists(backupPath())) << "with its backup";
        ASSERT_TRUE(output->drainPending(true));
        // The writer must exist once the pending work is drained, as back() needs an entry. The
        // script keeps the entries of earlier cases, so the last one belongs to this case.
        EXPECT_EQ(writer.createdWithHardware.back(), c.hardware);
        output->closeOutput();
    }
}

// The stand-in for ffmpeg as a real child, on this platform's launcher, that
// takes its input and never reads it: the recording ends with the NVENC
// message after the stall limit instead of hanging, ffmpeg is ended, and the
// backup keeps the picture and the sound recorded so far.
TEST_F(NvencPipe, AHungEncoderEndsTheRecordingWithItsBackupKept) {
    // Replaces the fixture's fake for this test with a launcher of a real program.
    environment.createProcess = [] {
        return std::make_unique<test::HungFfmpeg>(test::builtProgram(L"zelk_fake_ffmpeg"));
    };
    std::wstring message;
    try {
        open(true);
        ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
        // The loop is meant to end by an exception. Its 300 frames of 64 × 48 NV12 are 300 × 4,608
        // = 1,382,400 bytes of picture alone, all of it unread; if they went through, the message
        // would stay empty and the check below fail.
        for (std::int64_t n = 0; n < 300; ++n) {
            soundUntil(slotTime(n + 1));
            emitAt(n, n, 1);
        }
    } catch (const Failure& failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, kMessageNvencStopped);
    // Destroying the output finishes the backup, so this comes before the file is read.
    output.reset();
    const test::AviContents part = test::readAviContents(test::readFile(backupPath()));
    ASSERT_TRUE(part.valid);
    EXPECT_EQ(part.flags, 0x110u);
    EXPECT_FALSE(part.frames.empty());
    EXPECT_GT(part.audioFrames, 0u) << "the sound up to the stall";
    test::expectDecodesCleanly(backupPath());
}

}  // namespace
}  // namespace zelk
