#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unique_fd_linux.h"
#include "encoders/ffmpeg_process.h"
#include "tests/encoders/ffmpeg_child.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::linesStartingWith;
using test::pattern;
using test::writeInPieces;

class FfmpegProcessLinux : public ::testing::Test {
protected:
    const std::wstring fake_ = test::builtProgram(L"zelk_fake_ffmpeg");
    test::TempFolder folder_;
};

TEST_F(FfmpegProcessLinux, ChildGetsThePipeTheNullDeviceAndNothingElse) {
    // A descriptor without close-on-exec, as a careless library would leave.
    UniqueFd stray(::open(toUtf8(folder_.path()).c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(stray);
    const std::wstring report = folder_.file(L"report.txt");
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"report", report}));
    EXPECT_TRUE(process.write("12345", 5));
    ASSERT_TRUE(process.stop(20'000));

    const std::string text = test::readFile(report);
    std::vector<std::string> descriptors = linesStartingWith(text, "fd ");
    // The stray directory descriptor would show up as a fourth line if launch let it through to
    // the child.
    ASSERT_EQ(descriptors.size(), 3u) << text;
    // Only the start is compared, because Linux puts the pipe's inode number after the colon, as
    // in pipe:[1234].
    EXPECT_EQ(descriptors[0].rfind("0 pipe:", 0), 0u) << text;
    EXPECT_EQ(descriptors[1], "1 /dev/null");
    EXPECT_EQ(descriptors[2], "2 /dev/null");
    EXPECT_EQ(linesStartingWith(text, "bytes "), std::vector<std::string>{"5"});
}

TEST_F(FfmpegProcessLinux, ArgumentsReachTheChildUnchangedWithoutAShell) {
    const std::wstring report = folder_.file(L"report.txt");
    const std::vector<std::wstring> tricky = {
        L"a b", L"$(touch pwned)", L"`id`; rm -rf x", L"\"q\"\\", L"Зелк", L"", L"*"};
    std::vector<std::wstring> arguments = {L"--mode", L"report", report};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, arguments));
    ASSERT_TRUE(process.stop(20'000));

    std::vector<std::string> expected;
    for (const std::wstring& argument : arguments) {
        expected.push_back(toUtf8(argument));
    }
    EXPECT_EQ(linesStartingWith(test::readFile(report), "arg "), expected);
    // Had a shell read the arguments, the substitution would have run touch and left this file.
    // The relative name is looked up in the test's own working directory.
    EXPECT_FALSE(test::fileExists(L"pwned"));
}

TEST(FfmpegTestAid, EnvironmentSwitchSelectsX264) {
    const char* previous = getenv("ZELK_TEST_NVENC_AS_X264");
    // Copied because setenv and unsetenv may invalidate the memory that getenv returned; from here
    // on previous only tells whether the variable was set.
    std::string saved = previous ? previous : "";
    unsetenv("ZELK_TEST_NVENC_AS_X264");
    EXPECT_EQ(nvencTestEncoder(), PipeVideoEncoder::Nvenc);
    // The value 0 must count as off, so nvencTestEncoder has to look at the text and not merely at
    // whether the variable exists.
    setenv("ZELK_TEST_NVENC_AS_X264", "0", 1);
    EXPECT_EQ(nvencTestEncoder(), PipeVideoEncoder::Nvenc);
    setenv("ZELK_TEST_NVENC_AS_X264", "1", 1);
    EXPECT_EQ(nvencTestEncoder(), PipeVideoEncoder::X264);
    if (previous) {
        setenv("ZELK_TEST_NVENC_AS_X264", saved.c_str(), 1);
    } else {
        unsetenv("ZELK_TEST_NVENC_AS_X264");
    }
}

// The whole road with Debian's ffmpeg: an uncompressed AVI (NV12 video, PCM
// sound) through the pipe, an MP4 that ffprobe and a full decode accept.
class FfmpegProcessRealFfmpeg : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/ffmpeg", X_OK) != 0 || access("/usr/bin/ffprobe", X_OK) != 0) {
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        }
        previous_ = getenv("ZELK_TEST_NVENC_AS_X264") != nullptr;
        // With the switch on, startNvencEncode uses x264, so these tests need no NVIDIA card.
        setenv("ZELK_TEST_NVENC_AS_X264", "1", 1);
    }
    void TearDown() override {
        if (!previous_) {
            unsetenv("ZELK_TEST_NVENC_AS_X264");
        }
    }

    // Returns the bytes of an AVI like the recording's: 2 seconds at 15 frames per second are 30
    // frames of 320x240 in NV12, 115'200 bytes apiece (320 * 240 * 3 / 2). With sound there is a
    // second input, a mono tone widened to two channels.
    std::string makeStream(bool withAudio) {
        const std::wstring path = folder_.file(withAudio ? L"av.avi" : L"v.avi");
        std::vector<std::wstring> arguments = {
            L"ffmpeg", L"-v",    L"error", L"-y",
            L"-f",     L"lavfi", L"-i",    L"testsrc=size=320x240:rate=15"};
        if (withAudio) {
            arguments.insert(arguments.end(),
                             {L"-f", L"lavfi", L"-i", L"sine=frequency=440:sample_rate=48000",
                              L"-ac", L"2", L"-c:a", L"pcm_s16le"});
        }
        // The lavfi sources have no end of their own, so -t is what makes ffmpeg finish. It stands
        // before the output name and therefore limits the output, with both streams in it.
        arguments.insert(arguments.end(), {L"-t", L"2", L"-pix_fmt", L"nv12", L"-c:v", L"rawvideo",
                                           L"-f", L"avi", path});
        test::ProcessResult made = test::runProcess(arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return test::readFile(path);
    }

    // Returns one codec name per line in stream order; csv=p=0 drops the section name that would
    // otherwise lead the line.
    std::string probe(const std::wstring& path) {
        test::ProcessResult probed =
            test::runProcess({L"ffprobe", L"-v", L"error", L"-show_entries", L"stream=codec_name",
                              L"-of", L"csv=p=0", path});
        EXPECT_EQ(probed.exitCode, 0) << probed.err;
        return probed.out;
    }

    // Decodes the whole file and throws the frames away. Both checks are needed, because ffmpeg
    // can meet damaged data, log it and still exit with zero; -v error leaves the log empty when
    // there is nothing to complain about.
    void expectDecodes(const std::wstring& path) {
        test::ProcessResult decoded =
            test::runProcess({L"ffmpeg", L"-v", L"error", L"-i", path, L"-f", L"null", L"-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.err, "");
    }

    test::TempFolder folder_;
    bool previous_ = false;
};

TEST_F(FfmpegProcessRealFfmpeg, StreamWithSoundBecomesAnH264AacMp4) {
    const std::string stream = makeStream(true);
    // makeStream reports a failed ffmpeg without ending the test, so this stops before an empty
    // stream is sent on.
    ASSERT_GT(stream.size(), 1000u);
    const std::wstring output = folder_.file(L"Зелк 2026-01-05 12-00-00.partial.mp4");
    FfmpegProcess process;
    ASSERT_TRUE(process.startNvencEncode(L"/usr/bin/ffmpeg", output, 1'200'000, true));
    EXPECT_TRUE(writeInPieces(process, stream, 115'200));
    ASSERT_TRUE(process.stop(20'000));
    EXPECT_EQ(probe(output), "h264\naac\n");
    expectDecodes(output);
}

TEST_F(FfmpegProcessRealFfmpeg, StreamWithoutSoundHasOnlyVideo) {
    const std::string stream = makeStream(false);
    const std::wstring output = folder_.file(L"silent.partial.mp4");
    FfmpegProcess process;
    ASSERT_TRUE(process.startNvencEncode(L"/usr/bin/ffmpeg", output, 1'200'000, false));
    EXPECT_TRUE(writeInPieces(process, stream, 115'200));
    ASSERT_TRUE(process.stop(20'000));
    EXPECT_EQ(probe(output), "h264\n");
    expectDecodes(output);
}

TEST_F(FfmpegProcessRealFfmpeg, StreamThatIsNotAnAviEndsWithAFailure) {
    const std::wstring output = folder_.file(L"broken.partial.mp4");
    FfmpegProcess process;
    ASSERT_TRUE(process.startNvencEncode(L"/usr/bin/ffmpeg", output, 1'200'000, true));
    const std::string garbage(50'000, 'x');
    // The result is left unchecked: ffmpeg may give up before or after these bytes are in the
    // pipe, and only the failure at stop is certain.
    process.write(garbage.data(), garbage.size());
    EXPECT_FALSE(process.stop(20'000));
}

// The NVENC test of a chosen ffmpeg: a script stands in for it, writes its
// process id and arguments, and passes, fails or hangs.
class NvencTestLinux : public ::testing::Test {
protected:
    // Writes a shell script that first stores its process id, replacing the report of an earlier
    // run, then appends its arguments as one line and last of all does behaviour. The report path
    // stands in single quotes within the script, so it must not contain one itself.
    std::wstring script(const std::string& behaviour) {
        const std::wstring path = folder_.file(L"ffmpeg");
        const std::string report = toUtf8(folder_.file(L"report"));
        EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\necho $$ > '" + report +
                                              "'\necho \"$@\" >> '" + report + "'\n" + behaviour +
                                              "\n"));
        chmod(toUtf8(path).c_str(), 0755);
        return path;
    }
    std::vector<std::string> report() {
        std::vector<std::string> lines;
        std::istringstream stream(test::readFile(folder_.file(L"report")));
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    test::TempFolder folder_;
};

TEST_F(NvencTestLinux, ExitCodeZeroInTimePassesAnythingElseFails) {
    const std::pair<const char*, bool> cases[] = {
        {"exit 0", true}, {"exit 1", false}, {"exit 2", false}};
    for (const auto& [behaviour, passes] : cases) {
        FfmpegProcess process;
        EXPECT_EQ(runNvencTest(process, script(behaviour)), passes) << behaviour;
        EXPECT_FALSE(process.running());
        const std::vector<std::string> lines = report();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1],
                  "-nostdin -loglevel error -f lavfi -i color=black:s=640x360:r=15 -frames:v 1 "
                  "-pix_fmt nv12 -c:v h264_nvenc -preset p3 -tune ll -f null -");
    }
}

TEST_F(NvencTestLinux, InputIsClosedAtOnce) {
    // A test that read its input would wait for ever if the pipe stayed open.
    FfmpegProcess process;
    // cat ends only when its input does. With the pipe left open, the limit of 5 seconds would
    // make this a failure and not a hang.
    EXPECT_TRUE(runNvencTest(process, script("cat > /dev/null; exit 0"), 5'000));
}

TEST_F(NvencTestLinux, HungFfmpegIsEndedAfterTheLimitAndFails) {
    FfmpegProcess process;
    const auto start = std::chrono::steady_clock::now();
    // exec replaces the shell with sleep under the same process id, so the id in the report is
    // that of the process that hangs.
    EXPECT_FALSE(runNvencTest(process, script("exec sleep 60"), 1'000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1'000));
    const int pid = std::stoi(report().at(0));
    // Signal 0 sends nothing and only asks whether the id exists. A killed child that nobody
    // waited for would still exist as a zombie, so this also demands that the process was reaped.
    EXPECT_NE(kill(pid, 0), 0) << "the hung ffmpeg still runs";
}

TEST_F(NvencTestLinux, MissingProgramFails) {
    FfmpegProcess process;
    EXPECT_FALSE(runNvencTest(process, folder_.file(L"missing/ffmpeg")));
    EXPECT_FALSE(process.running());
}

TEST_F(NvencTestLinux, RealFfmpegWithoutAnNvidiaCardFails) {
    FfmpegProcess process;
    // A missing /usr/bin/ffmpeg fails in the same way, so the test needs none installed; it does
    // need a machine on which NVENC cannot be used.
    EXPECT_FALSE(runNvencTest(process, L"/usr/bin/ffmpeg"));
}

}  // namespace
}  // namespace zelk
