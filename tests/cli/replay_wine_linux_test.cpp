/*
 * Runs one Windows replay test through wine-run, has it leave its AVI in a temporary folder, then
 * inspects that file with the Linux tools. The folder joins the two halves: its Wine form goes to
 * the child in ZELK_KEEP_REPLAY, and its Linux form is searched once the child has ended with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// The Windows replay buffer saves an AVI under Wine; Linux ffprobe and ffmpeg
// must accept it as they accept the native ones.
TEST(ReplayUnderWineCheckedNatively, FfprobeAcceptsTheWindowsReplay) {
    const std::string build = test::windowsBuild();
    const std::string tests = build + "/tests/zelk_cli_tests.exe";
    if (!fs::exists(tests) || !fs::exists(build + "/zelk-cli.exe")) {
        GTEST_SKIP() << "no Windows build at " << build << " (set ZELK_WINDOWS_BUILD_DIR)";
    }
    if (!test::haveProgram("ffprobe") || !fs::exists("/usr/lib/wine/wine64")) {
        GTEST_SKIP() << "wine64 or ffprobe is not installed";
    }
    test::TempFolder folder;
    const std::string windowsPath = test::wineFolderPath(folder.path());
    test::Child wine({std::string(ZELK_SOURCE_DIR) + "/tools/wine-run", tests,
                      "--gtest_filter=ReplayUnderWine.ASaveLine*"},
                     {{"ZELK_KEEP_REPLAY", windowsPath}});
    ASSERT_EQ(wine.wait(600'000), 0) << wine.out() << wine.err();

    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(toUtf8(folder.path()))) {
        if (entry.path().extension() == ".avi") {
            files.push_back(entry.path().string());
        }
    }
    // GoogleTest also exits with 0 when a filter matches no test, so the exit code alone does not
    // show that a replay was saved.
    ASSERT_EQ(files.size(), 1u) << wine.out();
    auto video = test::probeStream(files[0], "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["r_frame_rate"], "10/1");
    const int frames = std::atoi(video["nb_read_frames"].c_str());
    EXPECT_GE(frames, 20);
    // The count stored in the file must equal the frames ffprobe really read; 20 frames at 10/1
    // are two seconds.
    EXPECT_EQ(video["nb_frames"], std::to_string(frames));
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(files[0], errors)) << errors;
}

}  // namespace
}  // namespace zelk
