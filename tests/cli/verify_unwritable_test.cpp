#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/unwritable_recording.h"
#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// verify only reads: a complete recording that zelk-cli may read but not
// write passes and stays untouched, its time of change included.
TEST(ZelkCliVerify, AnUnwritableRecordingIsReadNotWritten) {
    test::TempFolder folder;
    const std::string avi = test::finishedAvi(folder);
    const test::UnwritableRecording recording = test::makeUnwritableRecording(folder, avi);
    if (!recording.impossible.empty()) {
        GTEST_SKIP() << recording.impossible;
    }
    const auto before = std::filesystem::last_write_time(test::toPath(recording.path));

    std::vector<std::wstring> command = recording.runAs;
    command.insert(command.end(), {test::builtProgram(L"zelk-cli"), L"verify", recording.path});
    const test::ProcessResult result = test::runProcess(command);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(std::filesystem::last_write_time(test::toPath(recording.path)), before);
    EXPECT_EQ(test::readFile(recording.path), avi);
    test::releaseUnwritableRecording(recording);
}

}  // namespace
}  // namespace zelk
