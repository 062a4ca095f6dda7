#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/text.h"
#include "encoders/ffmpeg_process.h"
#include "tests/encoders/ffmpeg_child.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

// The encoder process on either platform, with the stand-in for ffmpeg as
// its child (tests/tools/main_fake_ffmpeg_*.cpp).
namespace zelk {
namespace {

using test::linesStartingWith;
using test::pattern;
using test::writeInPieces;

class FfmpegChild : public ::testing::Test {
protected:
    const std::wstring fake_ = test::builtProgram(L"zelk_fake_ffmpeg");
    test::TempFolder folder_;
};

TEST_F(FfmpegChild, MissingOrUnrunnableProgramIsNotStarted) {
    for (const std::wstring& exe : test::unrunnablePrograms(folder_)) {
        FfmpegProcess process;
        EXPECT_FALSE(process.launch(exe, {})) << toUtf8(exe);
        EXPECT_FALSE(process.running());
        // Stopping a process that never started must return false and still close the pipe, which
        // the write after it relies on.
        EXPECT_FALSE(process.stop(1000));
        EXPECT_FALSE(process.write("x", 1)) << "stop closed the pipe";
    }
}

TEST_F(FfmpegChild, StreamLargerThanThePipeArrivesWholeAndEndsWithExitCodeZero) {
    const std::string stream = pattern(3 * 1024 * 1024 + 17);
    FfmpegProcess process;
    // The child is told the expected length, so it can exit with an error on a short stream or a
    // wrong byte; stop returns true only if the stream arrived whole.
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"verify", std::to_wstring(stream.size())}));
    EXPECT_TRUE(process.running());
    EXPECT_TRUE(writeInPieces(process, stream, 460'800));
    EXPECT_TRUE(process.stop(20'000));
    EXPECT_FALSE(process.running());
    EXPECT_FALSE(process.stop(1000)) << "a second stop has no process any more";
}

TEST_F(FfmpegChild, ExitCodeOtherThanZeroIsReportedAtStop) {
    struct Case {
        std::vector<std::wstring> arguments;
        std::string stream;
    };
    std::string damaged = pattern(100'000);
    // One flipped bit here, and one missing byte of 100'000 in the last case, must each be enough
    // to make stop fail.
    damaged[5'000] ^= 1;
    const std::vector<Case> cases = {
        {{L"--mode", L"exit1"}, pattern(1000)},
        {{L"--mode", L"verify", L"100000"}, damaged},
        {{L"--mode", L"verify", L"100000"}, pattern(99'999)},
    };
    for (const Case& c : cases) {
        FfmpegProcess process;
        ASSERT_TRUE(process.launch(fake_, c.arguments));
        EXPECT_TRUE(process.write(c.stream.data(), c.stream.size()));
        EXPECT_FALSE(process.stop(20'000)) << toUtf8(c.arguments[1]);
    }
}

TEST_F(FfmpegChild, ProcessThatHangsAfterItsInputIsTerminated) {
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"hang"}));
    EXPECT_TRUE(process.write("RIFF", 4));
    // The child gets 100 ms to exit once its input has ended. If it is still alive then, it is
    // ended and counts as failed, although the write went well.
    EXPECT_FALSE(process.stop(100));
    EXPECT_FALSE(process.running());
}

TEST_F(FfmpegChild, ReaderThatWentAwayFailsTheWriteInsteadOfKillingUs) {
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"stop-reading"}));
    // More than the pipe holds, so the write cannot succeed into the buffer.
    const std::string stream = pattern(4 * 1024 * 1024);
    EXPECT_FALSE(writeInPieces(process, stream, 65'536));
    // The child ended by itself with exit code zero, so stop reports success although a write
    // failed; neither result can stand for the other.
    EXPECT_TRUE(process.stop(20'000));
}

// An encoder that neither reads nor ends: the write gives up after the stall
// limit instead of blocking the recording for ever, and ends the process.
TEST_F(FfmpegChild, WriterGivesUpOnAnEncoderThatNeverReads) {
    FfmpegProcess process;
    process.setStallLimit(300);
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"sleep"}));
    const std::string stream = pattern(4 * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(writeInPieces(process, stream, 1'382'400));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, test::shortestStall());
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(process.write("x", 1)) << "the process was ended";
    const auto stopping = std::chrono::steady_clock::now();
    // The limit given here is 20 seconds, but the process is already gone, so stop must return its
    // failure without waiting that long; hence the check against 5 seconds.
    EXPECT_FALSE(process.stop(20'000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
}

// The recording's encoder: the stand-in writes the arguments it got into the
// output file; with and without sound, in a plain and in an awkward folder.
TEST_F(FfmpegChild, RecordingEncoderGetsItsArgumentsAndTheStream) {
    struct Case {
        std::wstring output;
        std::int64_t bitRate;
        bool hasAudio;
    };
    const std::vector<Case> cases = {
        {folder_.file(L"Зелк 2026-01-05 12-00-00.partial.mp4"), 3'686'400, false},
        {test::awkwardFolder(folder_) + pathSeparator() + L"Зелк 2026-01-05 12-00-00.partial.mp4",
         8'294'400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.output));
        FfmpegProcess process;
        ASSERT_TRUE(process.startNvencEncode(fake_, c.output, c.bitRate, c.hasAudio));
        // The length is given because the text contains NUL bytes: 4 letters, 4 NULs and 8 more
        // characters make 16 bytes, while the constructor without a length would stop after RIFF.
        const std::string header("RIFF\0\0\0\0AVI LIST", 16);
        EXPECT_TRUE(process.write(header.data(), header.size()));
        ASSERT_TRUE(process.stop(20'000));

        std::vector<std::string> expected;
        // nvencTestEncoder() is asked here too, so the expected list follows the same encoder
        // choice as startNvencEncode when the environment switch is set for the whole test run.
        for (const std::wstring& argument :
             nvencArguments(c.output, c.bitRate, c.hasAudio, nvencTestEncoder())) {
            expected.push_back(toUtf8(argument));
        }
        EXPECT_EQ(linesStartingWith(test::readFile(c.output), "arg "), expected);
    }
}

TEST_F(FfmpegChild, RecordingEncoderThatRejectsTheStreamFailsAtStop) {
    const std::wstring output = folder_.file(L"broken.partial.mp4");
    FfmpegProcess process;
    ASSERT_TRUE(process.startNvencEncode(fake_, output, 1'200'000, false));
    EXPECT_TRUE(process.write("not an avi stream", 17));
    EXPECT_FALSE(process.stop(20'000));
}

}  // namespace
}  // namespace zelk
