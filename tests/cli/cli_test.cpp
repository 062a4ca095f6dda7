#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "base/text.h"
#include "tests/cli/verify_files.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::runProcess;

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

TEST(ZelkCli, VerifyAnswersWithItsExitCode) {
    test::TempFolder folder;
    const std::string avi = test::finishedAvi(folder);
    const std::wstring good = folder.file(L"Зелк хорошая.avi");
    const std::wstring small = folder.file(L"small.avi");
    const std::wstring partial = folder.file(L"x.partial.mp4");
    const std::wstring zeros = folder.file(L"zeros.avi");
    const std::wstring cut = folder.file(L"cut.avi");
    const std::wstring text = folder.file(L"text.avi");
    ASSERT_TRUE(test::writeFile(good, avi));
    ASSERT_TRUE(test::writeFile(small, std::string(224, 'a')));
    ASSERT_TRUE(test::writeFile(partial, std::string(1000, 'a')));
    ASSERT_TRUE(test::writeFile(zeros, std::string(225, '\0')));
    ASSERT_TRUE(test::writeFile(cut, avi.substr(0, avi.size() - 16)));
    ASSERT_TRUE(test::writeFile(text, std::string(1000, 'a')));

    test::ProcessResult result = runProcess({cli(), L"verify", good});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    for (const std::wstring& bad :
         {small, partial, zeros, cut, text, folder.file(L"missing.avi"), folder.path()}) {
        result = runProcess({cli(), L"verify", bad});
        EXPECT_EQ(result.exitCode, 1) << toUtf8(bad);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
    }
}

}  // namespace
}  // namespace zelk
