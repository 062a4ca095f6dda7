/*
 * Runs verify on a finished recording that Windows will not open for writing, and expects success,
 * silence on standard error and the same bytes afterwards.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// verify only reads: a complete recording marked read-only passes and
// stays untouched.
TEST(ZelkCliVerify, AReadOnlyRecordingIsReadNotWritten) {
    test::TempFolder folder;
    const std::string avi = test::finishedAvi(folder);
    const std::wstring good = folder.file(L"Зелк только чтение.avi");
    ASSERT_TRUE(test::writeFile(good, avi));
    // Set after the file is written, because the attribute would refuse that write too.
    ASSERT_TRUE(SetFileAttributesW(good.c_str(), FILE_ATTRIBUTE_READONLY));

    const test::ProcessResult result =
        test::runProcess({test::builtProgram(L"zelk-cli"), L"verify", good});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::readFile(good), avi);
    // Windows does not delete read-only files, so the attribute has to go before the folder can be
    // removed.
    SetFileAttributesW(good.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace zelk
