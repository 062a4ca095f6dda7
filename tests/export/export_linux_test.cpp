// Exports of real recordings of ours, checked with Debian's ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/text.h"
#include "encoders/ffmpeg_process.h"
#include "export/export_job.h"
#include "export/ffmpeg_export.h"
#include "export/transcode_libav_linux.h"
#include "tests/export/test_recordings.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::TestRecording;

// The output options strip ffprobe's wrappers and keys, so only the value and a line end remain.
// Removing the line end lets callers compare with a plain "yuv420p".
std::string pixelFormat(const std::wstring& path) {
    const test::ProcessResult result =
        test::runProcess({L"ffprobe", L"-v", L"error", L"-select_streams", L"v:0", L"-show_entries",
                          L"stream=pix_fmt", L"-of", L"default=nw=1:nk=1", path});
    std::string text = result.out;
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

class ExportFiles : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe/ffmpeg are not installed";
        }
    }

    // Recordings go into the test's own folder. Exports are written beside their source, so the
    // folder listing shows everything a job leaves behind.
    std::wstring record(const std::wstring& name, const TestRecording& recording) {
        const std::wstring path = folder.file(name);
        test::writeTestRecording(path, recording);
        return path;
    }

    // Checks a finished copy: H.264 4:2:0 and AAC (when the source had sound),
    // the range's duration within one frame, the index before the data.
    void expectCopy(const std::wstring& copy, const TestRecording& source, double seconds) {
        // The ASSERT checks in here only return from this helper. The calling test goes on after a
        // failure.
        const test::ProbeResult probe = test::probeFile(copy);
        ASSERT_TRUE(probe.ok) << probe.output;
        EXPECT_NE(probe.formatName.find("mp4"), std::string::npos) << probe.formatName;
        const test::ProbedStream* video = probe.first("video");
        ASSERT_NE(video, nullptr) << probe.output;
        EXPECT_EQ(video->codecName, "h264");
        EXPECT_EQ(pixelFormat(copy), "yuv420p");
        EXPECT_EQ(video->width, source.width);
        EXPECT_EQ(video->height, source.height);
        // At 15 fps one frame is about 0.067 s, so a 2-second range may measure 1.933 to 2.067 s.
        // The 1e-6 absorbs rounding in the printed duration.
        EXPECT_NEAR(video->duration, seconds, 1.0 / source.fps + 1e-6) << probe.output;
        const test::ProbedStream* audio = probe.first("audio");
        if (source.sound) {
            ASSERT_NE(audio, nullptr) << probe.output;
            EXPECT_EQ(audio->codecName, "aac");
            // Sound ends on whole AAC frames of 1024 samples, about 0.021 s at 48 kHz, hence the
            // wider margin than for the picture.
            EXPECT_NEAR(audio->duration, seconds, 1.0 / source.fps + 0.03) << probe.output;
        } else {
            EXPECT_EQ(audio, nullptr) << probe.output;
        }
        const test::BoxOrder boxes = test::topLevelBoxes(copy);
        // A missing moov is −1, and any mdat offset would count as behind it, so its presence is
        // checked first.
        EXPECT_GE(boxes.moov, 0);
        EXPECT_GT(boxes.mdat, boxes.moov) << "the index is not in front";
        // Decoding the whole copy finds damaged data that the stream fields above would not show.
        const test::DecodeResult decoded = test::decodeFile(copy);
        EXPECT_TRUE(decoded.clean()) << decoded.errors;
    }

    test::TempFolder folder;
    ExportControl control;
};

// An end of 0 means up to the end of the source, and an end past the source is cut to it: {2, 0}
// gives 2 seconds and {3, 9} gives 1.
struct Range {
    std::int32_t start;
    std::int32_t end;
    double seconds;  // of a 4-second source
};

// Four sources times six ranges make 24 exports. The jobs name no ffmpeg, so the copies come from
// the platform transcoder and nvencUsed stays false.
TEST_F(ExportFiles, OurRecordingsInEveryRange) {
    const Range ranges[] = {{1, 3, 2.0}, {0, 2, 2.0}, {2, 0, 2.0},
                            {0, 0, 4.0}, {1, 4, 3.0}, {3, 9, 1.0}};
    const TestRecording sources[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    int n = 0;
    for (const TestRecording& source : sources) {
        // The counter becomes the last digit of the time in the name, so the four sources do not
        // overwrite each other.
        const std::wstring path = record(
            L"Зелк 2026-03-07 12-00-0" + std::to_wstring(n++) + (source.mp4 ? L".mp4" : L".avi"),
            source);
        for (const Range& range : ranges) {
            SCOPED_TRACE(testing::Message() << (source.mp4 ? "mp4" : "avi")
                                            << (source.sound ? " with sound " : " silent ")
                                            << range.start << "…" << range.end);
            ExportJob job;
            job.sourcePath = path;
            job.startSeconds = range.start;
            job.endSeconds = range.end;
            const ExportOutcome outcome = exportCopy(job, platformExport(), control);
            ASSERT_FALSE(outcome.path.empty());
            EXPECT_FALSE(outcome.nvencUsed);
            expectCopy(outcome.path, source, range.seconds);
            // Removing the copy frees its name, so each range starts with the source alone and
            // gets the first final name again.
            std::filesystem::remove(test::toPath(outcome.path));
        }
    }
}

// The target is 1250 kbit/s of video plus 96 of sound, 1346 together. With 25 % either way, the
// six seconds may take about 757 kB to 1262 kB. The whole file is measured, so the container's own
// bytes count too.
TEST_F(ExportFiles, BitRateNearTheTarget) {
    const TestRecording source{false, true, 640, 360, 30, 6};
    const std::wstring path = record(L"busy.avi", source);
    ExportJob job;
    job.sourcePath = path;
    const ExportOutcome outcome = exportCopy(job, platformExport(), control);
    ASSERT_FALSE(outcome.path.empty());
    struct stat info {};
    ASSERT_EQ(::stat(toUtf8(outcome.path).c_str(), &info), 0);
    const double kbits = static_cast<double>(info.st_size) * 8 / 6.0 / 1000;
    EXPECT_NEAR(kbits, 1250 + 96, 1346 * 0.25);
    // The last frame starts 1/30 s before the end.
    EXPECT_GE(control.progressPermille.load(), 990);
}

// The source lasts 4 seconds, so a start of 4 is exactly at its end and 6 is past it. Neither
// leaves a frame to copy, and the job must give no path and no file.
TEST_F(ExportFiles, AStartAtOrPastTheEndLeavesOnlyTheSource) {
    const std::wstring path = record(L"Зелк 12-00-00 — Заказ 5.avi", {false, true});
    for (std::int32_t start : {4, 6}) {
        ExportJob job;
        job.sourcePath = path;
        job.startSeconds = start;
        EXPECT_EQ(exportCopy(job, platformExport(), control).path, L"");
        EXPECT_EQ(test::filesInFolder(folder.path()),
                  std::vector<std::wstring>{L"Зелк 12-00-00 — Заказ 5.avi"});
    }
    // Its length, for the progress of an ffmpeg run without an end.
    EXPECT_NEAR(static_cast<double>(mediaDurationTicks(path)), 4e7, 1e7 / 15);
    // Ticks are 100 ns, so the 4e7 above is 4 seconds, checked to within one frame. A file that
    // cannot be opened has a length of 0.
    EXPECT_EQ(mediaDurationTicks(folder.file(L"missing.avi")), 0);
    // The transcoder alone does not leave its output either.
    const std::wstring output = folder.file(L"out.mp4");
    // These calls bypass exportCopy and its clean-up. The first fails for want of frames after
    // second 5, the second on its missing source, and neither may leave out.mp4.
    EXPECT_FALSE(transcodeWithLibav({path, output, 5, 0}, control));
    EXPECT_FALSE(transcodeWithLibav({folder.file(L"missing.avi"), output, 0, 0}, control));
    EXPECT_FALSE(test::fileExists(output));
}

// The first copy stays in place, so the second export of the same source has to move on to the
// next name. Ending at second 1 keeps both encodes short.
TEST_F(ExportFiles, SecondExportGetsTheNextNameAndKeepsTheOrderNumber) {
    const std::wstring path = record(L"Зелк 12-00-00 — Заказ 77.mp4", {true, true});
    ExportJob job;
    job.sourcePath = path;
    job.endSeconds = 1;
    EXPECT_EQ(exportCopy(job, platformExport(), control).path,
              folder.file(L"Зелк 12-00-00 — Telegram — Заказ 77.mp4"));
    EXPECT_EQ(exportCopy(job, platformExport(), control).path,
              folder.file(L"Зелк 12-00-00 — Telegram (2) — Заказ 77.mp4"));
    // The source and two copies. A temporary file left behind would make it more.
    EXPECT_EQ(test::filesInFolder(folder.path()).size(), 3u);
}

// Calls the ffmpeg step directly, without the naming and renaming of exportCopy, so a second run
// can be pointed at an output that already exists.
TEST_F(ExportFiles, RealFfmpegWithX264Writes) {
    const TestRecording source{false, true};
    const std::wstring path = record(L"x264.avi", source);
    const std::wstring output = folder.file(L"x264 — Telegram.1.1.export.mp4");
    FfmpegProcess process;
    ASSERT_TRUE(runFfmpegExport(process, L"/usr/bin/ffmpeg", {path, output, 1, 3}, false, control));
    expectCopy(output, source, 2.0);
    // -n: an existing output is never overwritten.
    FfmpegProcess again;
    EXPECT_FALSE(runFfmpegExport(again, L"/usr/bin/ffmpeg", {path, output, 0, 1}, false, control));
    // The second run asked for one second. The file still lasting two shows that it was neither
    // replaced nor deleted by the failed run.
    expectCopy(output, source, 2.0);
}

// A stand-in for ffmpeg written as a shell script.
std::wstring script(const test::TempFolder& folder, const std::wstring& name,
                    const std::string& body) {
    const std::wstring path = folder.file(name);
    // The mode set below makes the file executable, which the system requires before it can be
    // started like a program.
    test::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(toUtf8(path).c_str(), 0755);
    return path;
}

// The script writes one byte to its last argument, which it takes for the output path, and then
// sleeps for 600 seconds. The output exists but no longer grows, as with a stuck encoder. Because
// of exec the sleep replaces the shell and keeps its process id, so ending the process ends the
// sleep as well.
TEST_F(ExportFiles, AStalledFfmpegIsTerminatedAndTheNextEncoderRuns) {
    const std::wstring hang =
        script(folder, L"hang", "printf x > \"$(eval echo \\${$#})\"\nexec sleep 600\n");
    const std::wstring output = folder.file(L"out.mp4");
    FfmpegProcess process;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        runFfmpegExport(process, hang, {L"in.avi", output, 0, 0}, true, control, {20, 300}));
    // Far below the 600 seconds of the sleep, so returning in time means the run was cut short and
    // not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(process.running());

    // The exit path: a cancel request ends a running ffmpeg at once.
    ExportControl cancel;
    // A control of its own, with the request set before the start, keeps the flag away from the
    // fixture's control.
    cancel.cancelRequested = true;
    FfmpegProcess cancelled;
    EXPECT_FALSE(runFfmpegExport(cancelled, hang, {L"in.avi", output, 0, 0}, true, cancel));
}

TEST_F(ExportFiles, StandInFfmpegSeesTheArgumentsAndTheOrder) {
    const std::wstring path = record(L"Зелк 12-00-00.avi", {false, true});
    const std::wstring log = folder.file(L"calls.log");
    // Each call logs its arguments, one per line, then fails.
    const std::wstring fake =
        script(folder, L"ffmpeg",
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + toUtf8(log) +
                   "'\necho --- >> '" + toUtf8(log) + "'\nexit 1\n");
    // The fake is named as ffmpeg and hardware is on, so the job tries it for NVENC first. Its
    // exit code 1 counts as a failed encoder.
    ExportJob job;
    job.sourcePath = path;
    job.ffmpegPath = fake;
    job.hardware = true;
    job.startSeconds = 1;
    job.endSeconds = 2;
    const ExportOutcome outcome = exportCopy(job, platformExport(), control);
    // NVENC failed, the transcoder made the copy; x264 was not needed.
    EXPECT_EQ(outcome.path, folder.file(L"Зелк 12-00-00 — Telegram.mp4"));
    EXPECT_FALSE(outcome.nvencUsed);
    const std::string calls = test::readFile(log);
    const std::string first = calls.substr(0, calls.find("---"));
    // The range 1 to 2 becomes a seek to 1 before the input and a length of 1, since -t takes a
    // duration and not an end time. The question mark in 0:a:0? lets a source without sound pass.
    EXPECT_NE(first.find("-nostdin\n-loglevel\nerror\n-n\n-ss\n1\n-i\n" + toUtf8(path) +
                         "\n-t\n1\n-map\n0:v:0\n-map\n0:a:0?\n-c:v\nh264_nvenc\n-b:v\n1250k\n"),
              std::string::npos)
        << calls;
    // Each call ends with one separator line. The second search starts 3 characters after the
    // first hit, so it can only find a second call.
    EXPECT_EQ(calls.find("---", calls.find("---") + 3), std::string::npos) << "called twice";

    // With the transcoder failing too (a start past the end), x264 follows.
    job.startSeconds = 30;
    job.endSeconds = 0;
    // Emptied so that the checks below see the calls of the second export alone.
    test::writeFile(log, "");
    EXPECT_EQ(exportCopy(job, platformExport(), control).path, L"");
    const std::string both = test::readFile(log);
    EXPECT_NE(both.find("h264_nvenc"), std::string::npos);
    EXPECT_GT(both.find("libx264"), both.find("h264_nvenc"));
    // The copy is the one from the first export, and the failed one added nothing. Names sort by
    // character value, so Latin ones precede Cyrillic ones and the space before the dash precedes
    // the dot.
    EXPECT_EQ(test::filesInFolder(folder.path()),
              (std::vector<std::wstring>{L"calls.log", L"ffmpeg", L"Зелк 12-00-00 — Telegram.mp4",
                                         L"Зелк 12-00-00.avi"}));
}

}  // namespace
}  // namespace zelk
