#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/encoder_kind.h"
#include "base/failure.h"
#include "encoders/avi_writer.h"
#include "engine/outputs/direct_avi_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/memory_stream.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int32_t kFps = 15;
// 48,000 / 15 = 3200 sound frames per picture with no remainder, so the sound totals expected
// below are exact multiples.
constexpr std::int64_t kSamplesPerFrame = 48'000 / kFps;

// Failures injected into the real file stream of the writer.
struct StreamScript {
    std::int64_t writeBudget = -1;  // bytes accepted before writes come up short; -1 = all
    int failPositionAt = -1;        // the position query number that fails
    int failCommitAt = -1;          // the commit number that fails
    // Counters advanced by the stream. They count across the files of a recording and restart only
    // when the whole script is assigned anew.
    int positions = 0;
    int commits = 0;
};

class ScriptedStream final : public test::ForwardingStream {
public:
    ScriptedStream(std::unique_ptr<FileStream> inner, StreamScript& script)
        : ForwardingStream(std::move(inner)), script_(script) {}

    std::size_t write(const void* data, std::size_t size) override {
        if (script_.writeBudget >= 0) {
            // The budget shrinks by what was accepted and stops at 0, never reaching the -1 that
            // means unlimited. With 300 bytes left, a write of 1000 stores 300 and later writes
            // store nothing.
            const auto allowed =
                std::min<std::size_t>(size, static_cast<std::size_t>(script_.writeBudget));
            script_.writeBudget -= static_cast<std::int64_t>(allowed);
            return inner().write(data, allowed);
        }
        return inner().write(data, size);
    }
    bool getPosition(std::uint64_t& offset) override {
        // The count goes up before the comparison, so numbering starts at 1 and exactly one query
        // fails. A setting of -1 never matches.
        if (++script_.positions == script_.failPositionAt) {
            return false;
        }
        return inner().getPosition(offset);
    }
    bool commit() override {
        if (++script_.commits == script_.failCommitAt) {
            return false;
        }
        return inner().commit();
    }

private:
    // A reference to the fixture's script, so tests can read the counters while the output still
    // owns the stream. The script has to outlive the stream.
    StreamScript& script_;
};

// The platform's files, except that the end-of-recording check can be refused.
class RefusingCheck final : public test::ForwardingFileSystem {
public:
    bool refuse = false;
    std::unique_ptr<CheckedFile> openForCheck(const std::wstring& p, OpenOutcome& o) override {
        if (refuse) {
            o = OpenOutcome::Failed;
            return nullptr;
        }
        return real.openForCheck(p, o);
    }
    void sleepMilliseconds(int) override {}
};

// A picture that differs from frame to frame and does not compress to
// nothing: coloured bands plus a little deterministic noise.
void paint(FrameBuffer frame, int index) {
    // Seeding from the index makes a slot's picture reproducible and gives neighbouring slots
    // different noise.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(index);
    for (std::int32_t y = 0; y < frame.height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the sequence is the
            // same on every platform.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give noise of 0 to 15, so the XOR below disturbs only the low half
            // of a colour byte and the bands stay visible.
            const auto noise = static_cast<std::uint8_t>(seed >> 28);
            row[x * 3 + 0] = static_cast<std::uint8_t>((x * 4 + index * 8) & 0xFF) ^ noise;
            row[x * 3 + 1] = static_cast<std::uint8_t>((y * 4) & 0xFF) ^ noise;
            row[x * 3 + 2] = static_cast<std::uint8_t>(index * 16);
        }
    }
}

// A 440 Hz tone for the 48 kHz frames [from, to).
void mixTone(MixBuffer& mix, std::int64_t from, std::int64_t to) {
    std::vector<float> samples;
    for (std::int64_t k = from; k < to; ++k) {
        // The phase comes from the absolute position k, not from an offset in the packet, so tones
        // mixed by successive calls join without a jump.
        const float v =
            0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440 * k / 48'000.0));
        // Pushed twice because the two channels are interleaved and carry the same signal.
        samples.push_back(v);
        samples.push_back(v);
    }
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, samples.data(), to - from, from);
}

class DirectAvi : public ::testing::Test {
protected:
    // The JPEG encoder runs on a thread with the session thread's apartment.
    void TearDown() override {
        // Negative results mean the apartment was not initialized and must not be balanced. The
        // outputs are locals of the test bodies, so they are destroyed before this runs.
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    void SetUp() override {
        apartment = defaultSessionPlatform().initializeApartment();
        settings.saveFolder = folder.path();
        settings.fps = kFps;
        settings.avi = true;
        session.path = makeRecordingPath(settings.saveFolder, true);
        environment.openStream = [this](const std::wstring& path) -> std::unique_ptr<FileStream> {
            // Noted before the attempt, so a path whose opening fails is listed too.
            opened.push_back(path);
            std::unique_ptr<FileStream> inner = openFileStream(path);
            // A failed open is passed on as null instead of being wrapped, since ScriptedStream
            // forwards to its inner stream unconditionally.
            if (!inner) {
                return nullptr;
            }
            return std::make_unique<ScriptedStream>(std::move(inner), script);
        };
        environment.files = &files;
    }

    std::unique_ptr<DirectAviOutput> open(bool hasAudio, std::int32_t width = 64,
                                          std::int32_t height = 48) {
        // The storage gets the same size as the output, because emit paints into it and hands out
        // its view as the frame.
        storage = FrameStorage(width, height);
        return std::make_unique<DirectAviOutput>(session, settings, width, height, hasAudio,
                                                 environment);
    }

    // Emits the frame for slot n covering `periods` periods, with the tone
    // mixed ahead as the sources would.
    void emit(DirectAviOutput& output, std::int64_t n, std::int32_t periods = 1) {
        paint(storage.view(), static_cast<int>(n));
        // Mixing starts where the writer has read up to and ends with the last period covered. For
        // n = 10 and three periods the end is 13 * 3200 = 41,600.
        mixTone(output.mix(), output.mix().readPos(), (n + periods) * kSamplesPerFrame);
        // Times are in units of 100 ns. Multiplying before dividing keeps rounding from adding up:
        // slot 15 lands on exactly 10,000,000, whereas 15 times a truncated 666,666 would fall
        // short.
        output.emitFrame(storage.view(), n, n * kSecond / kFps, (n + periods) * kSecond / kFps,
                         periods, 0);
    }

    HResult apartment = -1;
    test::TempFolder folder;
    Session session;
    Settings settings;
    StreamScript script;
    RefusingCheck files;
    DirectAviEnvironment environment;
    std::vector<std::wstring> opened;
    FrameStorage storage;
};

TEST_F(DirectAvi, WritesRepeatedFramesWithTheSoundUpToEachFrame) {
    auto output = open(true);
    EXPECT_EQ(session.encoder, static_cast<std::int32_t>(EncoderKind::MjpegCpu));
    // Slots 0…9, then one frame standing for three periods, then 13…19.
    std::int64_t n = 0;
    while (n < 20) {
        // Slot 10 covers slots 10 to 12, so the next one emitted is 13. The file gets 10 + 3 + 7 =
        // 20 pictures from 18 calls.
        const std::int32_t periods = n == 10 ? 3 : 1;
        emit(*output, n, periods);
        // The sound up to 62.5 ms before the frame: the devices deliver late.
        EXPECT_EQ(output->writer().audioFrames, static_cast<std::uint32_t>(std::max<std::int64_t>(
                                                    0, n * kSamplesPerFrame - kAudioLagFrames)));
        n += periods;
    }
    EXPECT_EQ(output->writer().videoFrames, 20u);
    // Finishing at slot 20 writes the sound that was still held back by the lag, which is why the
    // total below is the full 64,000 frames.
    output->finishOutput(n * kSecond / kFps, n);
    output->closeOutput();

    const test::AviContents avi = test::readAviContents(test::readFile(session.path));
    ASSERT_TRUE(avi.valid);
    // Compared with the 0x100 expected of the crash snapshot further down, the extra 0x10 bit
    // tells that an index is present.
    EXPECT_EQ(avi.flags, 0x110u);
    EXPECT_EQ(avi.width, 64u);
    EXPECT_EQ(avi.rate, 15u);
    EXPECT_EQ(avi.totalFrames, 20u);
    ASSERT_EQ(avi.frames.size(), 20u);
    // The repeated picture is stored as identical bytes for slots 10, 11 and 12. Slot 13 is
    // painted anew and must differ.
    EXPECT_EQ(avi.frames[10], avi.frames[11]);
    EXPECT_EQ(avi.frames[10], avi.frames[12]);
    EXPECT_NE(avi.frames[12], avi.frames[13]);
    // Sound for the whole timeline, in front of the frame it belongs to (less
    // the writers' lag); the end drains the rest.
    EXPECT_EQ(avi.audioFrames, 20u * kSamplesPerFrame);
    EXPECT_EQ(avi.audioLength, 20u * kSamplesPerFrame);
    EXPECT_EQ(avi.audioBeforeFrame[13], 13u * kSamplesPerFrame - kAudioLagFrames);
    EXPECT_EQ(avi.indexEntries, avi.chunks);
    EXPECT_TRUE(verifySaved(session.path));
}

TEST_F(DirectAvi, ALongStallKeepsPictureAndSoundTogether) {
    auto output = open(true);
    // Slots 0…4, then a frame late by 7 s that stands for 106 periods but is
    // written only 60 times, then 111…119.
    for (std::int64_t n = 0; n < 5; ++n) {
        emit(*output, n);
    }
    paint(storage.view(), 5);
    // The sound keeps running through the stall, so the tone is mixed up to slot 111 although far
    // fewer pictures are written.
    mixTone(output->mix(), output->mix().readPos(), 111 * kSamplesPerFrame);
    output->emitFrame(storage.view(), 5, 110 * kSecond / kFps, 111 * kSecond / kFps, 60, 0);
    // The late frame stands for 111 - 5 = 106 periods, of which 60 are written, leaving 46 lost.
    EXPECT_EQ(output->lostPeriods(), 46);
    for (std::int64_t n = 111; n < 120; ++n) {
        emit(*output, n);
    }
    output->finishOutput(120 * kSecond / kFps, 120);
    output->closeOutput();

    const test::AviContents avi = test::readAviContents(test::readFile(session.path));
    // Five pictures before the stall, 60 copies of the late one and nine after it make 74. The
    // sound must shrink to 74 periods as well, or it would run ahead of the picture.
    ASSERT_EQ(avi.frames.size(), 5u + 60u + 9u);
    // Every new picture has the sound of all the periods before it in front
    // of it (less the writers' lag), counted in the file's own periods (the
    // 60 copies of the late one follow each other).
    for (std::size_t k = 1; k < avi.frames.size(); ++k) {
        // Copies 6 to 64 are left out because their sound is not spread picture by picture.
        // Picture 65 has its own check below, as the lag does not apply there.
        if (k <= 5 || k >= 66) {
            EXPECT_EQ(avi.audioBeforeFrame[k], k * kSamplesPerFrame - kAudioLagFrames) << k;
        }
    }
    // The first frame after the stall: the lag fell into the lost periods.
    EXPECT_EQ(avi.audioBeforeFrame[65], 65 * kSamplesPerFrame);
    EXPECT_EQ(avi.audioFrames, avi.frames.size() * kSamplesPerFrame);
}

TEST_F(DirectAvi, EveryFrameIsAJpeg) {
    auto output = open(false, 320, 240);
    for (std::int64_t n = 0; n < 3; ++n) {
        emit(*output, n);
    }
    output->finishOutput(3 * kSecond / kFps, 3);
    const test::AviContents avi = test::readAviContents(test::readFile(session.path));
    ASSERT_EQ(avi.frames.size(), 3u);
    for (const std::string& jpeg : avi.frames) {
        // Guards the substr calls below: size() - 2 would wrap around on a shorter string.
        ASSERT_GT(jpeg.size(), 4u);
        // A JPEG stream begins with the start-of-image marker FF D8 and ends with the end-of-image
        // marker FF D9.
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    }
    // The helper mixed a tone here too, but an output opened without audio must leave it out of
    // the file.
    EXPECT_EQ(avi.audioFrames, 0u);
}

TEST_F(DirectAvi, CheckpointsOncePerSecondOfRecordedTimeAndSurvivesACrash) {
    auto output = open(true);
    std::vector<int> checkpointedAt;
    std::string snapshot;
    for (std::int64_t n = 0; n < 53; ++n) {  // 3.5 s
        // Comparing with the count just before the call keeps commits made while opening out of
        // the result.
        const int before = script.commits;
        emit(*output, n);
        if (script.commits != before) {
            // A checkpoint flushes and commits twice.
            EXPECT_EQ(script.commits - before, 2);
            checkpointedAt.push_back(static_cast<int>(n));
            if (n == 30) {
                // Read while the output is still open and unfinished, so it holds what is on disk
                // right after that checkpoint.
                snapshot = test::readFile(session.path);
            }
        }
    }
    EXPECT_EQ(checkpointedAt, (std::vector<int>{0, 15, 30, 45}));

    // The file as a crash right after the checkpoint at 2 s would leave it:
    // headers describe the 31 frames on disk, no index, flags say so.
    const test::AviContents crashed = test::readAviContents(snapshot);
    ASSERT_TRUE(crashed.valid);
    EXPECT_EQ(crashed.flags, 0x100u);
    // Slots 0 to 30 make 31 pictures. The sound reaches only the start of slot 30 less the lag:
    // 96,000 - 3000 = 93,000 frames.
    EXPECT_EQ(crashed.totalFrames, 31u);
    EXPECT_EQ(crashed.videoLength, 31u);
    EXPECT_EQ(crashed.frames.size(), 31u);
    EXPECT_EQ(crashed.audioLength, 30u * kSamplesPerFrame - kAudioLagFrames);
    // The RIFF size field does not count its own eight-byte header, hence the + 8.
    EXPECT_EQ(crashed.riffSize + 8, snapshot.size());
    EXPECT_EQ(crashed.indexEntries, 0u);
}

TEST_F(DirectAvi, CheckpointCountsRecordedTimeNotCalls) {
    auto output = open(false);
    // A frame standing for 20 periods (1.33 s) is followed by a checkpoint at once.
    emit(*output, 0, 20);
    // Taken after the first frame, so whatever that call committed does not matter. Slot 20 is
    // already past the one-second mark of 15 periods, while slot 21 is just one period later.
    const int afterFirst = script.commits;
    emit(*output, 20);
    EXPECT_EQ(script.commits, afterFirst + 2);
    emit(*output, 21);
    EXPECT_EQ(script.commits, afterFirst + 2);
}

TEST_F(DirectAvi, SplitsIntoCompleteFilesNamedByTheirOwnStartTimes) {
    struct Case {
        const char* name;
        AviLimits limits;
    };
    // The first case makes the file size the tight limit. The second leaves room for 40 index
    // entries at the 16 bytes an AVI index entry takes, so 90 pictures alone need at least three
    // files.
    const Case cases[] = {
        {"file size", {30'000, 8'000'000}},
        {"index size", {1'800'000'000, 16 * 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder caseFolder;
        settings.saveFolder = caseFolder.path();
        unsigned second = 0;
        environment.limits = c.limits;
        // Each call returns the next second, starting at 18:04:10. The names expected below
        // therefore also show that the clock is asked once per new file.
        environment.localTime = [&second] { return LocalTime{2024, 3, 7, 18, 4, 10 + second++}; };
        session.path = makeRecordingPath(settings.saveFolder, true, LocalTime{2024, 3, 7, 18, 4, 9},
                                         platformFileSystem());
        const std::wstring first = session.path;
        // Drops the paths of the previous case, so index 0 is the first file of this one.
        opened.clear();
        auto output = open(true);
        std::int64_t n = 0;
        for (; n < 90; ++n) {
            emit(*output, n);
        }
        output->finishOutput(n * kSecond / kFps, n);
        output->closeOutput();

        ASSERT_GE(opened.size(), 3u);
        EXPECT_EQ(opened.front(), first);
        // The session has to follow the recording into its latest file, not stay on the first.
        EXPECT_EQ(session.path, opened.back());
        const std::wstring day =
            caseFolder.path() + pathSeparator() + L"2024-03-07" + pathSeparator();
        EXPECT_EQ(opened[0], day + L"Зелк 2024-03-07 18-04-09.avi");
        EXPECT_EQ(opened[1], day + L"Зелк 2024-03-07 18-04-10.avi");
        EXPECT_EQ(opened[2], day + L"Зелк 2024-03-07 18-04-11.avi");
        std::uint64_t frames = 0;
        std::uint64_t audio = 0;
        for (const std::wstring& path : opened) {
            const std::string bytes = test::readFile(path);
            const test::AviContents avi = test::readAviContents(bytes);
            ASSERT_TRUE(avi.valid);
            EXPECT_EQ(avi.flags, 0x110u) << "every part is finished";
            EXPECT_EQ(avi.totalFrames, avi.frames.size());
            EXPECT_EQ(avi.indexEntries, avi.chunks);
            // Each part carries the sound of its own pictures.
            EXPECT_EQ(avi.audioFrames, avi.frames.size() * kSamplesPerFrame);
            // The limit is approximate: a part may exceed it by up to 20,000 bytes, so 50,000 in
            // the first case.
            EXPECT_LE(bytes.size(), c.limits.fileBytes + 20'000);
            EXPECT_TRUE(verifySaved(path));
            frames += avi.frames.size();
            audio += avi.audioFrames;
        }
        // The parts together must hold exactly the 90 emitted pictures, so none is lost or doubled
        // at a split.
        EXPECT_EQ(frames, 90u);
        EXPECT_EQ(audio, 90u * kSamplesPerFrame);
    }
}

TEST_F(DirectAvi, FailuresCarryTheirMessagesAndCloseQuietly) {
    struct Case {
        const char* name;
        StreamScript script;
        bool refuseCheck;
        std::wstring message;
    };
    // A checkpoint takes two commits, so refusing the third is the earliest failure that can leave
    // one whole, as the last check of the loop needs. The last case keeps the default script and
    // fails only in the final check.
    const Case cases[] = {
        {"disk full", {20'000, -1, -1}, false, kMessageAviWrite},
        {"position lost", {-1, 40, -1}, false, kMessageAviPosition},
        {"commit refused", {-1, -1, 3}, false, kMessageAviCommit},
        {"not confirmed at the end", {}, true, kMessageAviNotConfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.path = makeRecordingPath(settings.saveFolder, true);
        // Set before opening, because the stream consults it from its first call. The assignment
        // also puts both counters back to 0.
        script = c.script;
        files.refuse = c.refuseCheck;
        auto output = open(true);
        std::wstring message;
        try {
            // 40 slots are 2.67 s and pass the checkpoints at slots 0, 15 and 30, which gives the
            // scripted failures room to occur.
            for (std::int64_t n = 0; n < 40; ++n) {
                emit(*output, n);
            }
            output->finishOutput(40 * kSecond / kFps, 40);
        } catch (const Failure& failure) {
            // Stays empty if nothing is thrown, so a missing failure shows up as a mismatch.
            message = failure.message;
        }
        EXPECT_EQ(message, c.message);
        output->closeOutput();
        // A second close must be harmless, and neither call may throw, since they stand outside
        // the try block.
        output->closeOutput();
        // The output is destroyed while the failure is still in force, so its destructor is tested
        // under the same conditions.
        output.reset();
        script = {};
        files.refuse = false;
        // Whatever was checkpointed before the failure is still a readable AVI.
        const test::AviContents avi = test::readAviContents(test::readFile(session.path));
        EXPECT_TRUE(avi.valid);
        EXPECT_GT(avi.totalFrames, 0u);
    }
}

TEST_F(DirectAvi, AFileThatCannotBeOpenedFailsAtOnce) {
    // The parent folder does not exist, so the stream cannot be created and the constructor has to
    // throw.
    session.path = folder.file(L"missing") + pathSeparator() + L"x.avi";
    try {
        open(false);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, kMessageAviOpen);
    }
    // The encoder is recorded in the session only once the file is open; after a failed open it
    // keeps its initial 0.
    EXPECT_EQ(session.encoder, 0);
}

}  // namespace
}  // namespace zelk
