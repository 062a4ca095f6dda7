/*
 * Checks, without making a recording, that zelk-cli rejects --ffmpeg without a usable value and
 * lists the encoder options in its help.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace zelk {
namespace {

std::wstring cli() {
    return test::builtProgram(L"zelk-cli");
}

TEST(RecordMp4Usage, TheEncoderOptionsAreCheckedAndListed) {
    // The option is tried with its value missing and with an empty one; both must exit with 2 and
    // name the option on standard error.
    for (const std::vector<std::wstring>& options :
         {std::vector<std::wstring>{L"--ffmpeg"}, std::vector<std::wstring>{L"--ffmpeg", L""}}) {
        std::vector<std::wstring> args = {cli(), L"record", L"--quality", L"1"};
        args.insert(args.end(), options.begin(), options.end());
        const test::ProcessResult result = test::runProcess(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("--ffmpeg"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    const test::ProcessResult help = test::runProcess({cli(), L"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--hardware"), std::string::npos);
    EXPECT_NE(help.out.find("--ffmpeg"), std::string::npos);
}

}  // namespace
}  // namespace zelk
