/*
 * Runs zelk-cli as a child process and checks how it answers its command line. A refused `record`
 * command must end with code 2, explain itself on standard error and leave standard output empty,
 * so that a script reading a path there gets nothing.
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

TEST(RecordUsage, WrongCommandLinesExitWithTwoBeforeRecording) {
    struct Case {
        std::vector<std::wstring> options;
        std::string reason;
    };
    const Case cases[] = {
        {{L"--seconds"}, "--seconds"},
        {{L"--seconds", L"abc"}, "--seconds"},
        {{L"--seconds", L"0"}, "--seconds"},
        {{L"--seconds", L"-3"}, "--seconds"},
        {{L"--quality", L"4"}, "--quality"},
        {{L"--quality", L"1.5"}, "--quality"},
        {{L"--monitor", L"x"}, "--monitor"},
        {{L"--folder"}, "--folder"},
        {{L"--loud"}, "--loud"},
    };
    for (const Case& c : cases) {
        // Each row starts its own process with a fresh argument list, so one refused option cannot
        // affect the next row.
        std::vector<std::wstring> args = {cli(), L"record"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::ProcessResult result = test::runProcess(args);
        EXPECT_EQ(result.exitCode, 2) << c.reason;
        // The message must name the option at fault: for `--seconds abc` the text has to contain
        // --seconds.
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("zelk-cli"), std::string::npos) << "the usage text follows";
        EXPECT_EQ(result.out, "");
    }
}

TEST(RecordUsage, HelpNamesTheRecordCommand) {
    const test::ProcessResult result = test::runProcess({cli(), L"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("record"), std::string::npos);
    EXPECT_NE(result.out.find("--seconds"), std::string::npos);
}

}  // namespace
}  // namespace zelk
