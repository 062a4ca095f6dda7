/*
 * Runs two recording tests of the Windows build under Wine, has them leave their files in a
 * temporary folder, then probes and decodes each file with the native tools.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string windowsBuild() {
    // A variable set to an empty string counts as unset. The fallback is a sibling of this build's
    // folder: /b/linux gives /b/windows.
    if (const char* dir = std::getenv("ZELK_WINDOWS_BUILD_DIR"); dir && *dir) {
        return dir;
    }
    return (fs::path(ZELK_BINARY_DIR).parent_path() / "windows").string();
}

// The recordings Zelk.exe makes from its start button and from Enter under
// Wine must be files that Linux ffprobe and ffmpeg accept.
TEST(GuiRecordingCheckedNatively, FfprobeAcceptsTheRecordingsOfZelkExe) {
    const std::string build = windowsBuild();
    const std::string tests = build + "/tests/zelk_app_tests.exe";
    if (!fs::exists(tests) || !fs::exists(build + "/Zelk.exe")) {
        GTEST_SKIP() << "no Windows build at " << build << " (set ZELK_WINDOWS_BUILD_DIR)";
    }
    if (!test::ffmpegToolsAvailable() || !fs::exists("/usr/lib/wine/wine64")) {
        GTEST_SKIP() << "wine64 or ffprobe is not installed";
    }
    test::TempFolder folder;
    // Wine maps drive Z: to the Unix root by default, so /tmp/x becomes Z:\tmp\x, a path the
    // Windows tests can write to.
    std::string keep = "Z:" + toUtf8(folder.path());
    std::replace(keep.begin(), keep.end(), '/', '\\');
    const test::ProcessResult run = test::runProcess(
        {L"env", fromUtf8("ZELK_KEEP_RECORDING=" + keep),
         fromUtf8(std::string(ZELK_SOURCE_DIR) + "/tools/wine-run"), fromUtf8(tests),
         L"--gtest_filter=ZelkExe.TheStartButtonRecordsAndStops:ZelkExe."
         L"EnterRecordsAnAviAndASecondStartHandsOver"});
    // Stops here on a failed run, since the files it left would say nothing reliable.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    int checked = 0;
    for (const auto& entry : fs::directory_iterator(toUtf8(folder.path()))) {
        const std::wstring path = test::fromPath(entry.path());
        const test::ProbeResult probe = test::probeFile(path);
        ASSERT_TRUE(probe.ok) << probe.output;
        const test::ProbedStream* video = probe.first("video");
        ASSERT_NE(video, nullptr) << probe.output;
        EXPECT_EQ(video->codecName, "mjpeg");
        EXPECT_EQ(video->width, 1280);
        EXPECT_EQ(video->height, 720);
        EXPECT_EQ(video->frameRate, "15/1");
        // At 15 frames per second, 15 frames are one full second of video.
        EXPECT_GE(video->readFrames, 15);
        const test::DecodeResult decoded = test::decodeFile(path);
        EXPECT_TRUE(decoded.clean()) << decoded.errors;
        ++checked;
    }
    // One file per test in the filter; without this count an empty folder would pass, as the loop
    // would check nothing.
    EXPECT_EQ(checked, 2) << run.out;
}

}  // namespace
}  // namespace zelk
