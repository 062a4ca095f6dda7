#include <gtest/gtest.h>

#include <string>

#include "engine/file_system.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::runProcess;

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

TEST(ZelkCli, HelpListsTheCommands) {
    const test::ProcessResult result = runProcess({cli(), L"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("verify"), std::string::npos) << result.out;
}

TEST(ZelkCli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::wstring>> cases = {
        {cli()},
        {cli(), L"frobnicate"},
        {cli(), L"verify"},
        {cli(), L"verify", L"a", L"b"},
        {cli(), L"verify", L"--strange"},
    };
    for (const auto& args : cases) {
        const test::ProcessResult result = runProcess(args);
        EXPECT_EQ(result.exitCode, 2) << args.size();
        EXPECT_NE(result.err.find("zelk-cli"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(ZelkCli, VerifyAnswersWithItsExitCode) {
    test::TempFolder folder;
    const std::wstring good = folder.file(L"Зелк хорошая.avi");
    const std::wstring small = folder.file(L"small.avi");
    const std::wstring partial = folder.file(L"x.partial.mp4");
    ASSERT_TRUE(test::writeFile(good, std::string(1000, 'a')));
    ASSERT_TRUE(test::writeFile(small, std::string(224, 'a')));
    ASSERT_TRUE(test::writeFile(partial, std::string(1000, 'a')));

    test::ProcessResult result = runProcess({cli(), L"verify", good});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out + result.err, "");

    for (const std::wstring& bad : {small, partial, folder.file(L"missing.avi")}) {
        result = runProcess({cli(), L"verify", bad});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
    }
}

}  // namespace
}  // namespace zelk
