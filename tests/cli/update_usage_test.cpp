/*
 * Runs the built zelk-cli once per faulty update command line and expects exit code 2, the
 * program's name on standard error and nothing on standard output, with no server started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

TEST(UpdateUsage, BadCommandLinesExitWithTwoBeforeAnyRequest) {
    const std::wstring cli = test::builtProgram(L"zelk-cli");
    test::TempFolder folder;
    const std::wstring notAKey = folder.file(L"key.pem");
    // Without this file the last case would merely repeat the missing.pem one; it is there to
    // cover a key file that exists but holds no usable key.
    ASSERT_TRUE(
        test::writeFile(notAKey, "-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----\n"));
    const std::vector<std::vector<std::wstring>> cases = {
        {cli, L"update"},
        {cli, L"update", L"fetch"},
        {cli, L"update", L"check", L"--bogus"},
        {cli, L"update", L"check", L"--server"},
        {cli, L"update", L"check", L"--server", L"http://localhost:8443"},
        {cli, L"update", L"check", L"--target", folder.file(L"x.exe")},
        {cli, L"update", L"install"},
        {cli, L"update", L"check", L"--key", folder.file(L"missing.pem")},
        {cli, L"update", L"check", L"--key", notAKey},
    };
    for (const auto& args : cases) {
        const test::ProcessResult result = test::runProcess(args);
        // The printed size counts the program itself: 2 means the bare update case, 3 the fetch or
        // install one.
        EXPECT_EQ(result.exitCode, 2) << args.size() << " " << result.err;
        EXPECT_NE(result.err.find("zelk-cli"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const test::ProcessResult help = test::runProcess({cli, L"--help"});
    EXPECT_NE(help.out.find("update check|install"), std::string::npos);
}

}  // namespace
}  // namespace zelk
