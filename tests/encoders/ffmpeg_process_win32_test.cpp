/*
 * Checks what Windows decides about the encoder process: how the single command line splits back
 * into arguments, and which handles the child inherits. Quoting is tested twice with the same
 * difficult arguments, once through CommandLineToArgvW and once through a real child that reports
 * what it got. For the handles, startInheritingEverything starts a second, ordinary child, which
 * serves as a control in one test and as a bystander in the other.
 */
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "encoders/ffmpeg_process.h"
#include "tests/encoders/ffmpeg_child.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::linesStartingWith;
using test::pattern;
using test::writeInPieces;

std::vector<std::wstring> commandLineToArgv(const std::wstring& line) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result;
    if (words) {
        // The strings and the array that points to them are one block, so they are copied first
        // and then released by a single LocalFree. If the call fails, the result is empty.
        result.assign(words, words + count);
        LocalFree(words);
    }
    return result;
}

// Arguments that would split, merge or end early under careless quoting.
const std::vector<std::wstring> kTricky = {L"a b",
                                           L"",
                                           L"x\" -f null \"y",
                                           L"C:\\out dir\\",
                                           L"\\\\server\\share\\",
                                           L"a\\\\\"b",
                                           L"Зелк — резерв",
                                           L"tab\tand\nnewline",
                                           L"\"",
                                           L"\\"};

class FfmpegProcessWin32 : public ::testing::Test {
protected:
    // Starts the stand-in the ordinary way, inheriting every inheritable
    // handle, as another part of a program might start a child meanwhile.
    UniqueHandle startInheritingEverything(const std::vector<std::wstring>& arguments) {
        // CreateProcessW may write into the command line, so it gets a modifiable buffer and not a
        // constant string.
        std::wstring line = buildCommandLine(fake_, arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION created{};
        if (!CreateProcessW(fake_.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &created)) {
            return UniqueHandle();
        }
        // Only the process handle is handed on to the caller, so the thread handle has to be
        // closed here or it would leak.
        CloseHandle(created.hThread);
        return UniqueHandle(created.hProcess);
    }

    const std::wstring fake_ = test::builtProgram(L"zelk_fake_ffmpeg");
    test::TempFolder folder_;
};

TEST_F(FfmpegProcessWin32, CommandLineReadsBackAsTheSameArguments) {
    const std::wstring exe = L"C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe";
    std::vector<std::wstring> expected = {exe};
    // buildCommandLine puts the common arguments between the program and the caller's own, so the
    // expected list does the same.
    for (const std::wstring& argument : ffmpegCommonArguments()) {
        expected.push_back(argument);
    }
    expected.insert(expected.end(), kTricky.begin(), kTricky.end());
    EXPECT_EQ(commandLineToArgv(buildCommandLine(exe, kTricky)), expected);
}

TEST_F(FfmpegProcessWin32, ChildReadsThePipeAndWritesToTheNullDevice) {
    const std::wstring report = folder_.file(L"report.txt");
    std::vector<std::wstring> arguments = {L"--mode", L"report", report};
    arguments.insert(arguments.end(), kTricky.begin(), kTricky.end());
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, arguments));
    EXPECT_TRUE(process.write("12345", 5));
    ASSERT_TRUE(process.stop(20'000));

    const std::string text = test::readFile(report);
    EXPECT_EQ(linesStartingWith(text, "stdin "), std::vector<std::string>{"pipe"}) << text;
    EXPECT_EQ(linesStartingWith(text, "stdout "), std::vector<std::string>{"char"});
    EXPECT_EQ(linesStartingWith(text, "stderr "), std::vector<std::string>{"char"});
    EXPECT_EQ(linesStartingWith(text, "bytes "), std::vector<std::string>{"5"});
    // Each argument arrives whole; the report's line reader sees the one with
    // a newline as "tab\tand" followed by a line that is no argument.
    std::vector<std::string> arrived = linesStartingWith(text, "arg ");
    // The mode and the report path fill the first three places, so the ten entries of kTricky lie
    // at 3 to 12. A shorter list must end the test here, before it is indexed.
    ASSERT_EQ(arrived.size(), arguments.size()) << text;
    EXPECT_EQ(arrived[3], "a b");
    EXPECT_EQ(arrived[4], "");
    EXPECT_EQ(arrived[5], "x\" -f null \"y");
    EXPECT_EQ(arrived[6], "C:\\out dir\\");
    EXPECT_EQ(arrived[7], "\\\\server\\share\\");
    EXPECT_EQ(arrived[8], "a\\\\\"b");
    EXPECT_EQ(arrived[9], "Зелк — резерв");
    EXPECT_EQ(arrived[10], "tab\tand");
    EXPECT_EQ(arrived[11], "\"");
    EXPECT_EQ(arrived[12], "\\");
}

TEST_F(FfmpegProcessWin32, ChildInheritsNoOtherHandle) {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    UniqueHandle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    wchar_t value[32];
    // An inherited handle has the same value in the child, so the number is all the child needs to
    // try the event.
    std::swprintf(value, 32, L"%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(event.get())));
    const std::vector<std::wstring> probe = {L"--mode", L"probe", value};

    // The probe itself: a child that inherits everything can set the event.
    UniqueHandle control = startInheritingEverything(probe);
    ASSERT_TRUE(control);
    ASSERT_EQ(WaitForSingleObject(control.get(), 20'000), WAIT_OBJECT_0);
    DWORD controlExit = 0;
    GetExitCodeProcess(control.get(), &controlExit);
    // If even this child could not set the event, the check below would pass without proving
    // anything, so the test is skipped.
    if (controlExit != 1 || WaitForSingleObject(event.get(), 0) != WAIT_OBJECT_0) {
        GTEST_SKIP() << "inherited handles do not reach children here";
    }
    // The event is a manual-reset one and the control child has set it; left that way, it would
    // make the last check fail.
    ResetEvent(event.get());

    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, probe));
    EXPECT_TRUE(process.stop(20'000)) << "the child could use the event";
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(FfmpegProcessWin32, AnotherChildStartedMeanwhileDoesNotKeepThePipeOpen) {
    const std::string stream = pattern(10'000);
    FfmpegProcess process;
    ASSERT_TRUE(process.launch(fake_, {L"--mode", L"verify", std::to_wstring(stream.size())}));
    // Started after launch and before the write, while this process holds the write end open: the
    // moment at which an inheritable handle would slip into the other child.
    UniqueHandle other = startInheritingEverything({L"--mode", L"hang"});
    ASSERT_TRUE(other);
    EXPECT_TRUE(process.write(stream.data(), stream.size()));
    // Had the other child inherited the write end, the input would never end.
    EXPECT_TRUE(process.stop(20'000));
    // The hanging child could outlive the test, and TerminateProcess returns before the process is
    // gone, hence the wait.
    TerminateProcess(other.get(), 0);
    WaitForSingleObject(other.get(), 5000);
}

}  // namespace
}  // namespace zelk
