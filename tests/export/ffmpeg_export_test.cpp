/*
 * Tests the ffmpeg side of the export without an ffmpeg: the arguments, the expected size and the
 * watch over a running process. The watch launches a process, waits for it in slices, looks at the
 * growth of its output and at the cancel flag, and finally stops it. ScriptedProcess overrides
 * these calls and plays a process that grows, ends or hangs on a given slice. Each slice really
 * sleeps, so the limits in these tests are real time.
 */
#include "export/ffmpeg_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "encoders/ffmpeg_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

const std::wstring kFfmpeg = L"C:\\Tools\\ffmpeg.exe";
const std::wstring kSource = L"C:\\Видео\\Зелк\\Зелк 12-00-00.mp4";
const std::wstring kOutput = L"C:\\Видео\\Зелк\\Зелк 12-00-00 — Telegram.1.2.export.mp4";

// The command lines exactly as Windows receives them.
TEST(FfmpegExport, CommandLines) {
    struct Case {
        std::int32_t start;
        std::int32_t end;
        bool nvenc;
        const wchar_t* expected;
    };
    // An end of 0 leaves out -t. Otherwise -t is the end minus the start, so −2 to 3 gives 5, the
    // same as 0 to 5. The preset goes with libx264 only.
    const Case cases[] = {
        {10, 0, false,
         L"\"C:\\Tools\\ffmpeg.exe\" -nostdin -loglevel error -n -ss 10 -i "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00.mp4\" -map 0:v:0 -map 0:a:0? -c:v libx264 -preset "
         L"veryfast -b:v 1250k -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00 — Telegram.1.2.export.mp4\""},
        {0, 5, true,
         L"\"C:\\Tools\\ffmpeg.exe\" -nostdin -loglevel error -n -ss 0 -i "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00.mp4\" -t 5 -map 0:v:0 -map 0:a:0? -c:v h264_nvenc "
         L"-b:v 1250k -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00 — Telegram.1.2.export.mp4\""},
        {-2, 3, false,
         L"\"C:\\Tools\\ffmpeg.exe\" -nostdin -loglevel error -n -ss -2 -i "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00.mp4\" -t 5 -map 0:v:0 -map 0:a:0? -c:v libx264 -preset "
         L"veryfast -b:v 1250k -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart "
         L"\"C:\\Видео\\Зелк\\Зелк 12-00-00 — Telegram.1.2.export.mp4\""},
    };
    for (const Case& c : cases) {
        const EncodeRequest request{kSource, kOutput, c.start, c.end};
        // Compares the whole line because the order counts for ffmpeg: -ss in front of -i applies
        // to the input, while the options behind it apply to the output.
        EXPECT_EQ(buildCommandLine(kFfmpeg, ffmpegExportArguments(request, c.nvenc)), c.expected);
    }
}

TEST(FfmpegExport, ExpectedBytesOnlyWithAnEnd) {
    // Ten seconds at 1250 + 96 kbit/s: 10 × 1,346,000 / 8 = 1,682,500 bytes.
    EXPECT_EQ(expectedExportBytes({L"", L"", 2, 12}), 10u * 1'346'000 / 8);
    EXPECT_EQ(expectedExportBytes({L"", L"", 10, 0}), 0u);
    // Without an end, to the source's end when its length is known.
    EXPECT_EQ(expectedExportBytes({L"", L"", 10, 0, 25 * 10'000'000LL}), 15u * 1'346'000 / 8);
    // The length is in 100 ns units, here 25 seconds. A start behind it has to give 0, as 25 − 30
    // would turn into a huge number in an unsigned result.
    EXPECT_EQ(expectedExportBytes({L"", L"", 30, 0, 25 * 10'000'000LL}), 0u);
    EXPECT_EQ(expectedExportBytes({L"", L"", 10, 5}), 0u);
}

// A launcher whose process runs until told otherwise; its output file grows
// as the test says.
class ScriptedProcess final : public FfmpegProcess {
public:
    // Has to be the path the run is given whenever growForSlices is above 0, because exited writes
    // there.
    std::wstring output;
    int growForSlices = 0;     // slices in which the output grows
    // With 3, the first three calls of exited answer false and the fourth answers true.
    int exitAfterSlices = -1;  // −1: never ends by itself
    int exitCode = 0;
    bool launchSucceeds = true;

    int launches = 0;
    int slices = 0;
    // stopped tells that stop was called at all, even after a failed launch; terminated tells that
    // the process was still going at that moment.
    bool stopped = false;
    bool terminated = false;
    std::vector<std::wstring> arguments;

    bool launch(const std::wstring&, const std::vector<std::wstring>& args) override {
        ++launches;
        arguments = args;
        running_ = launchSucceeds;
        return launchSucceeds;
    }
    bool exited(int milliseconds) override {
        // The real launcher waits this long for the process.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        ++slices;
        if (slices <= growForSlices) {
            // Ten bytes more in each slice, with the file rewritten whole, so its size rises every
            // time the watch looks.
            grown_ += "0123456789";
            test::writeFile(output, grown_);
        }
        return exitAfterSlices >= 0 && slices > exitAfterSlices;
    }
    // True only for a process that had ended by itself with exit code 0. A process that was not
    // launched gives false and does not count as terminated.
    bool stop(int) override {
        stopped = true;
        if (!running_) {
            return false;
        }
        running_ = false;
        terminated = !(exitAfterSlices >= 0 && slices > exitAfterSlices);
        return !terminated && exitCode == 0;
    }
    bool running() const override { return running_; }

private:
    bool running_ = false;
    std::string grown_;
};

class FfmpegWatch : public ::testing::Test {
protected:
    void SetUp() override { process.output = folder.file(L"out.mp4"); }

    bool run(const FfmpegWatchdog& watchdog) {
        return runFfmpegExport(process, L"ffmpeg", {L"in.avi", process.output, 0, 10}, false,
                               control, watchdog);
    }

    test::TempFolder folder;
    ScriptedProcess process;
    ExportControl control;
};

TEST_F(FfmpegWatch, ExitCodeDecides) {
    process.exitAfterSlices = 3;
    // The stall limit of a minute cannot run out in four slices of 1 ms, so only the exit code is
    // left to decide.
    EXPECT_TRUE(run({1, 60'000}));
    EXPECT_FALSE(process.terminated);
    EXPECT_EQ(process.arguments.back(), process.output);

    ScriptedProcess failing;
    // Ends within the first slice.
    failing.exitAfterSlices = 0;
    failing.exitCode = 1;
    EXPECT_FALSE(runFfmpegExport(failing, L"ffmpeg", {L"a", L"b", 0, 0}, true, control, {1, 1000}));

    ScriptedProcess missing;
    missing.launchSucceeds = false;
    EXPECT_FALSE(runFfmpegExport(missing, L"ffmpeg", {L"a", L"b", 0, 0}, true, control, {1, 1000}));
    EXPECT_TRUE(missing.stopped);  // the launcher's pipe is closed
}

TEST_F(FfmpegWatch, AStalledFfmpegIsTerminated) {
    const auto started = std::chrono::steady_clock::now();
    // The output does not grow and the process does not end, so only the 150 ms limit can finish
    // this run.
    EXPECT_FALSE(run({5, 150}));
    EXPECT_TRUE(process.terminated);
    // The limit must not strike early either.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
}

TEST_F(FfmpegWatch, GrowingOutputKeepsItAliveBeyondTheStallLimit) {
    // 40 slices of 30 ms with the file growing in each: 1.2 s against a
    // limit of 600 ms without growth.
    process.growForSlices = 40;
    process.exitAfterSlices = 40;
    EXPECT_TRUE(run({30, 600}));
    EXPECT_FALSE(process.terminated);
    // Forty slices with growth and one more, as the process counts as ended only once slices
    // exceeds 40.
    EXPECT_EQ(process.slices, 41);
    EXPECT_GE(control.progressPermille.load(), 0);
}

TEST_F(FfmpegWatch, CancelTerminatesAtOnce) {
    control.cancelRequested = true;
    EXPECT_FALSE(run({1, 60'000}));
    EXPECT_TRUE(process.terminated);
    // The flag is already set at the launch, yet one slice is still waited for before the process
    // is stopped.
    EXPECT_EQ(process.slices, 1);
}

}  // namespace
}  // namespace zelk
