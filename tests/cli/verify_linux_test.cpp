/*
 * Checks that zelk-cli verify needs no write access, by running it under another user id on a file
 * which that user may only read. The test prepares the file as root, notes its modification time,
 * runs the command through setpriv and then compares both time and bytes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// verify only reads: a complete recording of another user, which this one
// may read but not write, passes and stays untouched.
TEST(ZelkCliVerify, AnotherUsersRecordingIsReadNotWritten) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "running as another user needs root and setpriv";
    }
    test::TempFolder folder;
    const std::string avi = test::finishedAvi(folder);
    const std::wstring good = folder.file(L"Зелк чужая.avi");
    ASSERT_TRUE(test::writeFile(good, avi));
    // The other user needs search permission on the folder to reach the file.
    ASSERT_EQ(chmod(toUtf8(folder.path()).c_str(), 0755), 0);
    ASSERT_EQ(chmod(toUtf8(good).c_str(), 0644), 0);
    struct stat before {};
    ASSERT_EQ(stat(toUtf8(good).c_str(), &before), 0);

    const test::ProcessResult result =
        test::runProcess({L"/usr/bin/setpriv", L"--reuid=65534", L"--regid=65534",
                          L"--clear-groups", test::builtProgram(L"zelk-cli"), L"verify", good});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    struct stat after {};
    ASSERT_EQ(stat(toUtf8(good).c_str(), &after), 0);
    // Rewriting identical bytes would pass the content check but change this time.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::readFile(good), avi);
}

}  // namespace
}  // namespace zelk
