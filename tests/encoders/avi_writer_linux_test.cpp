#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/audio_format.h"
#include "base/failure.h"
#include "base/mix_buffer.h"
#include "base/text.h"
#include "encoders/avi_writer.h"
#include "tests/support/avi_reader.h"
#include "tests/support/failure_of.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A real JPEG of a moving gradient, so that ffmpeg has something to decode.
Bytes makeJpeg(int width, int height, int seed, int quality = 84) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 2 + seed * 9);
            p[1] = static_cast<unsigned char>(y * 3 + seed * 5);
            p[2] = static_cast<unsigned char>((x ^ y) + seed * 17);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_BGR, &jpeg, &size,
                                   TJSAMP_420, quality, 0);
    Bytes bytes;
    if (status == 0) {
        bytes.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// Mixes a 440 Hz tone over [from, to) so that the drained PCM is not silence.
void mixTone(MixBuffer& mix, std::int64_t from, std::int64_t to) {
    std::vector<float> samples;
    for (std::int64_t k = from; k < to; ++k) {
        const float v = 0.25f * static_cast<float>(std::sin(2 * M_PI * 440.0 * k / 48'000.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, samples.data(), to - from, from);
}

void writeFrame(AviWriter& writer, const Bytes& jpeg) {
    writer.writeChunk("00dc", jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    ++writer.videoFrames;
}

Bytes readBytes(const std::wstring& path) {
    std::ifstream in(test::toPath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test::failureOf;

class AviWriterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe/ffmpeg are not installed";
        }
    }

    // Everything a player needs: ffprobe sees the streams the writer meant,
    // the counts agree with what was written, ffmpeg decodes it silently.
    // readFrames may exceed frames in a file that was never finished: ffmpeg
    // also finds the whole chunks written after the last checkpoint.
    void expectPlayable(const std::wstring& path, std::int64_t frames, int fps, bool audio,
                        std::int64_t audioFrames, int width, int height, bool finished = true) {
        const test::ProbeResult probe = test::probeFile(path);
        ASSERT_TRUE(probe.ok) << probe.output;
        EXPECT_EQ(probe.formatName, "avi");
        ASSERT_EQ(probe.streams.size(), audio ? 2u : 1u) << probe.output;
        const test::ProbedStream* video = probe.first("video");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codecName, "mjpeg");
        EXPECT_EQ(video->width, width);
        EXPECT_EQ(video->height, height);
        EXPECT_EQ(video->frameRate, std::to_string(fps) + "/1");
        if (frames == 0) {
            // ffprobe reports no counts for an empty stream, and ffmpeg has
            // nothing to decode (it fails to pick an output format).
            return;
        }
        EXPECT_EQ(video->headerFrames, frames);
        if (finished) {
            EXPECT_EQ(video->readFrames, frames);
        } else {
            EXPECT_GE(video->readFrames, frames);
        }
        EXPECT_NEAR(video->duration, static_cast<double>(frames) / fps, 1e-3);
        if (audio) {
            const test::ProbedStream* sound = probe.first("audio");
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->codecName, "pcm_s16le");
            EXPECT_EQ(sound->sampleRate, 48'000);
            EXPECT_EQ(sound->channels, 2);
            // ffprobe gives no duration for PCM in AVI: the header's length in
            // sample frames, and the frames that really decode.
            EXPECT_EQ(sound->headerFrames, audioFrames);
            if (finished) {
                EXPECT_EQ(test::decodedAudioFrames(path), audioFrames);
            } else {
                EXPECT_GE(test::decodedAudioFrames(path), audioFrames);
            }
        }
        const test::DecodeResult decoded = test::decodeFile(path);
        EXPECT_TRUE(decoded.clean()) << "exit " << decoded.exitCode << ": " << decoded.errors;
    }

    test::TempFolder folder;
};

struct FileCase {
    const char* name;
    bool audio;
    int fps;
    int frames;
    int repeat;           // chunks per encoded picture
    int checkpointEvery;  // frames; 0 for none
};

class AviWriterFileTable : public AviWriterFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(AviWriterFileTable, FfprobeAcceptsTheFinishedFile) {
    const FileCase& c = GetParam();
    const std::wstring path = folder.file(L"Зелк 2024-05-01 10-00-00.avi");
    AviWriter writer;
    writer.open(path, 320, 240, c.fps, c.audio);
    MixBuffer mix;
    std::set<std::size_t> parities;
    int written = 0;
    for (int picture = 0; written < c.frames; ++picture) {
        const Bytes jpeg = makeJpeg(320, 240, picture, 60 + picture % 30);
        ASSERT_FALSE(jpeg.empty());
        parities.insert(jpeg.size() % 2);
        for (int r = 0; r < c.repeat && written < c.frames; ++r) {
            if (c.audio) {
                const std::int64_t target = static_cast<std::int64_t>(written) * 48'000 / c.fps;
                mixTone(mix, mix.readPos(), target);
                writer.writeAudioUntil(mix, target);
            }
            writeFrame(writer, jpeg);
            ++written;
            if (c.checkpointEvery != 0 && written % c.checkpointEvery == 0) {
                writer.checkpoint();
            }
        }
    }
    if (c.audio) {
        const std::int64_t end = static_cast<std::int64_t>(written) * 48'000 / c.fps;
        mixTone(mix, mix.readPos(), end);
        writer.writeAudioUntil(mix, end);
    }
    writer.finish();
    if (c.frames >= 20) {
        EXPECT_EQ(parities.size(), 2u) << "odd and even JPEG lengths both exercised";
    }
    expectPlayable(path, c.frames, c.fps, c.audio, writer.audioFrames, 320, 240);
    const test::ReadAvi avi = test::readAvi(readBytes(path));
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.index.size(), avi.chunks.size());
}

INSTANTIATE_TEST_SUITE_P(Files, AviWriterFileTable,
                         ::testing::Values(FileCase{"Empty", false, 15, 0, 1, 0},
                                           FileCase{"EmptyWithAudio", true, 15, 0, 1, 0},
                                           FileCase{"Video15", false, 15, 30, 1, 15},
                                           FileCase{"VideoAndAudio30", true, 30, 45, 1, 30},
                                           FileCase{"RepeatedPictures", true, 15, 24, 3, 15},
                                           FileCase{"OddRate", true, 7, 20, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs body in a child process, which announces its progress on the given
// descriptor and waits there (its objects still alive); once `announcement` bytes have come (or 30
// s passed) the child is killed with SIGKILL. Returns what it announced, or a text saying how the
// child did not die of the signal.
std::string announcedBeforeKill(std::size_t announcement, const std::function<void(int)>& body) {
    int ready[2];
    if (pipe(ready) != 0) {
        return "(no pipe)";
    }
    const pid_t child = fork();
    if (child < 0) {
        return "(no child)";
    }
    if (child == 0) {
        close(ready[0]);
        try {
            body(ready[1]);
            for (;;) {
                pause();
            }
        } catch (...) {
        }
        _exit(2);
    }
    close(ready[1]);
    std::string announced;
    char byte = 0;
    pollfd waiting{ready[0], POLLIN, 0};
    while (announced.size() < announcement && poll(&waiting, 1, 30'000) == 1 &&
           read(ready[0], &byte, 1) == 1) {
        announced += byte;
    }
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) {
        return "(the child ended by itself)";
    }
    return announced;
}

// The process dies with kill -9 after a checkpoint and a few more frames:
// the file must play with exactly the checkpointed frames.
TEST_F(AviWriterFiles, KilledWriterLeavesTheCheckpointedFile) {
    const std::wstring path = folder.file(L"killed.avi");
    const std::string announced = announcedBeforeKill(1, [&path](int ready) {
        AviWriter writer;
        writer.open(path, 320, 240, 15, true);
        MixBuffer mix;
        for (int frame = 0; frame < 27; ++frame) {
            const std::int64_t target = static_cast<std::int64_t>(frame) * 3'200;
            mixTone(mix, mix.readPos(), target);
            writer.writeAudioUntil(mix, target);
            writeFrame(writer, makeJpeg(320, 240, frame));
            if (frame + 1 == 20) {
                writer.checkpoint();
            }
        }
        // Still open, 7 frames past the checkpoint: now kill it.
        (void)!write(ready, "r", 1);
        for (;;) {
            pause();
        }
    });
    ASSERT_EQ(announced, "r") << "the child failed before it was ready";

    const test::ReadAvi avi = test::readAvi(readBytes(path));
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.flags, 0x100u);
    EXPECT_FALSE(avi.hasIndex);
    EXPECT_EQ(avi.totalFrames, 20u);
    EXPECT_EQ(avi.count("00dc"), 20u);
    expectPlayable(path, 20, 15, true, 19 * 3'200, 320, 240, false);
}

// A real file whose side channel announces its third commit (the data of the
// second checkpoint) on a pipe and then never returns, as a disk that hangs.
class HangingCommitStream final : public FileStream {
public:
    HangingCommitStream(std::unique_ptr<FileStream> inner, int announce)
        : inner_(std::move(inner)), announce_(announce) {}

    std::size_t write(const void* data, std::size_t size) override {
        return inner_->write(data, size);
    }
    bool getPosition(std::uint64_t& offset) override { return inner_->getPosition(offset); }
    bool setPosition(std::uint64_t offset) override { return inner_->setPosition(offset); }
    bool flush() override { return inner_->flush(); }
    bool commit() override { return inner_->commit(); }
    bool close() override { return inner_->close(); }
    std::unique_ptr<FileSideChannel> openSideChannel() override {
        class Channel final : public FileSideChannel {
        public:
            Channel(std::unique_ptr<FileSideChannel> inner, int announce, int& commits)
                : inner_(std::move(inner)), announce_(announce), commits_(commits) {}
            bool commit() override {
                if (++commits_ == 3) {
                    (void)!::write(announce_, "c", 1);
                    for (;;) {
                        pause();
                    }
                }
                const bool done = inner_->commit();
                if (commits_ == 2) {
                    (void)!::write(announce_, "1", 1);
                }
                return done;
            }
            bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
                return inner_->writeAt(offset, data, size);
            }

        private:
            std::unique_ptr<FileSideChannel> inner_;
            int announce_;
            int& commits_;
        };
        auto channel = inner_->openSideChannel();
        return channel ? std::make_unique<Channel>(std::move(channel), announce_, commits_)
                       : nullptr;
    }

private:
    std::unique_ptr<FileStream> inner_;
    int announce_;
    int commits_ = 0;  // of every side channel the writer opens
};

// The process dies with kill -9 while a background checkpoint commits: the
// file plays with exactly what the checkpoint before it claimed.
TEST_F(AviWriterFiles, KilledWhileACommitIsInFlightLeavesThePreviousCheckpoint) {
    const std::wstring path = folder.file(L"in flight.avi");
    const std::string announced = announcedBeforeKill(2, [&path](int ready) {
        AviWriter writer([ready](const std::wstring& file) -> std::unique_ptr<FileStream> {
            return std::make_unique<HangingCommitStream>(openFileStream(file), ready);
        });
        writer.commitInBackground(true);
        writer.open(path, 320, 240, 15, true);
        MixBuffer mix;
        for (int frame = 0; frame < 40; ++frame) {
            const std::int64_t target = static_cast<std::int64_t>(frame) * 3'200;
            mixTone(mix, mix.readPos(), target);
            writer.writeAudioUntil(mix, target);
            writeFrame(writer, makeJpeg(320, 240, frame));
            if (frame + 1 == 15) {
                writer.checkpoint();
            }
            if (frame + 1 == 30) {
                // The first checkpoint is over (a checkpoint that finds
                // one under way is skipped); this one hangs in its commit.
                writer.flush();
                writer.checkpoint();
            }
        }
        for (;;) {
            pause();
        }
    });
    ASSERT_EQ(announced, "1c") << "the child failed before the second commit";

    const test::ReadAvi avi = test::readAvi(readBytes(path));
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.flags, 0x100u);
    EXPECT_FALSE(avi.hasIndex);
    EXPECT_EQ(avi.totalFrames, 15u);
    expectPlayable(path, 15, 15, true, 14 * 3'200, 320, 240, false);
}

// A file-size limit stands in for a full disk: writes past it fail with
// EFBIG exactly where a full disk fails with ENOSPC.
// Runs body in a child process whose files cannot grow beyond limit bytes
// (writes past it fail with EFBIG, as on a full disk) and returns the text
// the body answered.
std::string inLimitedChild(rlim_t limit, const std::function<std::string()>& body) {
    int report[2];
    if (pipe(report) != 0) {
        return "(no pipe)";
    }
    const pid_t child = fork();
    if (child < 0) {
        return "(no child)";
    }
    if (child == 0) {
        close(report[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
        const std::string line = body();
        (void)!write(report[1], line.data(), line.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(report[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "(child failed)";
    }
    return text;
}

TEST_F(AviWriterFiles, FullDiskRaisesTheWriteMessageAndKeepsThePlayableFile) {
    const std::wstring path = folder.file(L"full.avi");
    const std::string text = inLimitedChild(400'000, [&] {
        std::string message = "(no failure)";
        std::uint32_t checkpointed = 0;
        AviWriter writer;
        try {
            writer.open(path, 320, 240, 15, true);
            MixBuffer mix;
            for (int frame = 0; frame < 1000; ++frame) {
                const std::int64_t target = static_cast<std::int64_t>(frame) * 3'200;
                mixTone(mix, mix.readPos(), target);
                writer.writeAudioUntil(mix, target);
                writeFrame(writer, makeJpeg(320, 240, frame));
                if (writer.videoFrames % 5 == 0) {
                    writer.checkpoint();
                    checkpointed = writer.videoFrames;
                }
            }
        } catch (const Failure& failure) {
            message = toUtf8(failure.message);
        }
        writer.close();
        return message + "\n" + std::to_string(checkpointed) + "\n";
    });
    ASSERT_NE(text.find('\n'), std::string::npos) << text;

    const std::string message = text.substr(0, text.find('\n'));
    const int checkpointed = std::atoi(text.substr(text.find('\n') + 1).c_str());
    EXPECT_EQ(message, toUtf8(kMessageAviWrite));
    ASSERT_GE(checkpointed, 5);

    const test::ReadAvi avi = test::readAvi(readBytes(path));
    ASSERT_EQ(avi.error, "");
    EXPECT_GE(avi.totalFrames, static_cast<std::uint32_t>(checkpointed));
    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    ASSERT_NE(probe.first("video"), nullptr);
    EXPECT_EQ(probe.first("video")->readFrames, avi.totalFrames);
    const test::DecodeResult decoded = test::decodeFile(path);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

// The disk fills while the index of a long file is written: the file is cut
// back to its last checkpoint, so no partial index is left for players to
// read as bogus frames, and the header claims exactly what is there.
TEST_F(AviWriterFiles, DiskFullAtTheIndexLeavesTheLastCheckpointWithoutJunk) {
    const std::wstring path = folder.file(L"index.avi");
    constexpr std::uint64_t kLimit = 600'000;
    const std::string text = inLimitedChild(kLimit, [&] {
        std::string message = "(no failure)";
        std::uint64_t checkpointEnd = 0;
        AviWriter writer;
        try {
            writer.open(path, 160, 120, 15, true);
            MixBuffer mix;
            const Bytes jpeg = makeJpeg(160, 120, 1);
            // Many small sound chunks make a large index; stop while the
            // chunks still fit but their index (several KB) does not.
            const auto fits = [&](std::uint64_t bytes) {
                return writer.position() + bytes + 8 + 500 < kLimit;
            };
            std::int64_t sound = 0;
            while (fits(jpeg.size())) {
                for (int piece = 0; piece < 8 && fits(1'600); ++piece) {
                    sound += 400;
                    mixTone(mix, mix.readPos(), sound);
                    writer.writeAudioUntil(mix, sound);
                }
                if (!fits(jpeg.size())) {
                    break;
                }
                writeFrame(writer, jpeg);
                if (writer.videoFrames % 15 == 0) {
                    writer.checkpoint();
                    checkpointEnd = writer.position();
                }
            }
            writer.finish();
        } catch (const Failure& failure) {
            message = toUtf8(failure.message);
        }
        writer.close();
        return message + "\n" + std::to_string(checkpointEnd) + "\n";
    });
    ASSERT_NE(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, text.find('\n')), toUtf8(kMessageAviWrite));
    const std::uint64_t checkpointEnd = std::stoull(text.substr(text.find('\n') + 1));

    // The cut freed room, so the close finished the file again: with exactly
    // the checkpoint's chunks and an index of those.
    const Bytes bytes = readBytes(path);
    const test::ReadAvi avi = test::readAvi(bytes);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.moviPos + avi.moviSize, checkpointEnd) << "the chunks of the last checkpoint";
    ASSERT_TRUE(avi.hasIndex);
    EXPECT_EQ(avi.index.size(), avi.chunks.size());
    EXPECT_EQ(bytes.size(), checkpointEnd + 8 + 16 * avi.index.size()) << "nothing behind it";
    EXPECT_EQ(avi.count("00dc"), avi.totalFrames);
    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    ASSERT_NE(probe.first("video"), nullptr);
    EXPECT_EQ(probe.first("video")->readFrames, avi.totalFrames);
    const test::DecodeResult decoded = test::decodeFile(path);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

// /dev/full accepts the open and fails every write that reaches it: small
// chunks fail at the checkpoint's flush, a chunk larger than the stream's
// buffer fails at once.
TEST_F(AviWriterFiles, DeviceWithoutSpaceRaisesTheExactMessages) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    {
        AviWriter writer;
        writer.open(L"/dev/full", 320, 240, 15, false);
        writeFrame(writer, makeJpeg(64, 48, 1));
        EXPECT_EQ(failureOf([&] { writer.checkpoint(); }), kMessageAviCommit);
        writer.close();
    }
    {
        AviWriter writer;
        writer.open(L"/dev/full", 320, 240, 15, false);
        const Bytes large(200'000, 0x55);
        EXPECT_EQ(failureOf([&] { writeFrame(writer, large); }), kMessageAviWrite);
        writer.close();
    }
}

TEST_F(AviWriterFiles, FileInAMissingFolderCannotBeOpened) {
    AviWriter writer;
    EXPECT_EQ(
        failureOf([&] { writer.open(folder.file(L"нет такой папки/a.avi"), 320, 240, 15, false); }),
        kMessageAviOpen);
    EXPECT_FALSE(writer.isOpen());
}

}  // namespace
}  // namespace zelk
