#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/cli/record_harness_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// A file the Windows build writes under Wine, kept by a test of
// zelk_cli_tests.exe in the folder its variable names; Linux ffprobe and
// ffmpeg must accept it as they accept the native files.
struct WineFile {
    const char* name;
    const char* filter;    // the Windows test that writes it
    const char* variable;  // where that test keeps it
    const char* frameRate;
    int leastFrames;
    bool countedInTheHeader;  // the header's frame count is the frames read
};

// The recorder (through GDI, since Wine has no desktop duplication) and the
// replay buffer's save.
const WineFile kWineFiles[] = {
    {"Recording", "RecordUnderWine.*", "ZELK_KEEP_RECORDING", "15/1", 44, false},
    {"Replay", "ReplayUnderWine.ASaveLine*", "ZELK_KEEP_REPLAY", "10/1", 20, true},
};

class WindowsFileCheckedNatively : public ::testing::TestWithParam<WineFile> {};

TEST_P(WindowsFileCheckedNatively, FfprobeAcceptsIt) {
    const WineFile& c = GetParam();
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
                      std::string("--gtest_filter=") + c.filter},
                     {{c.variable, windowsPath}});
    ASSERT_EQ(wine.wait(600'000), 0) << wine.out() << wine.err();
    if (wine.out().find("Running 0 tests") != std::string::npos) {
        GTEST_SKIP() << "the Windows build at " << build << " predates " << c.filter;
    }

    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(toUtf8(folder.path()))) {
        if (entry.path().extension() == ".avi") {
            files.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(files.size(), 1u) << wine.out();
    auto video = test::probeStream(files[0], "v:0", true);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["r_frame_rate"], c.frameRate);
    const int frames = std::atoi(video["nb_read_frames"].c_str());
    EXPECT_GE(frames, c.leastFrames);
    if (c.countedInTheHeader) {
        EXPECT_EQ(video["nb_frames"], std::to_string(frames));
    }
    std::string errors;
    EXPECT_TRUE(test::decodesCleanly(files[0], errors)) << errors;
}

INSTANTIATE_TEST_SUITE_P(UnderWine, WindowsFileCheckedNatively, ::testing::ValuesIn(kWineFiles),
                         [](const ::testing::TestParamInfo<WineFile>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zelk
