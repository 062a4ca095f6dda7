#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/pipe_reader_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Started by a test below as zelk-cli's ffmpeg, this program reads the
// stream and ends before any test runs.
const bool kReaderDone = [] {
    int exitCode = 0;
    if (test::runAsPipeReader(exitCode)) {
        ExitProcess(static_cast<UINT>(exitCode));
    }
    return false;
}();

bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<std::wstring> filesIn(const std::wstring& folder) {
    std::vector<std::wstring> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(test::toPath(folder), error)) {
        if (entry.is_regular_file()) {
            found.push_back(test::fromPath(entry.path()));
        }
    }
    return found;
}

bool endsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class RecordMp4UnderWindows : public ::testing::Test {
protected:
    void TearDown() override { SetEnvironmentVariableW(test::kPipeReaderReport, nullptr); }
    test::TempFolder temp;
};

// Wine has no MP4 sink writer: the recording ends with the writer's message
// and the AVI hint, the empty partial file is gone and the backup stays. On
// Windows the same command saves the MP4.
TEST_F(RecordMp4UnderWindows, MediaFoundationSavesOrExplainsAndKeepsTheBackup) {
    const test::ProcessResult result =
        test::runProcess({test::builtProgram(L"zelk-cli"), L"record", L"--quality", L"2",
                          L"--seconds", L"2", L"--gdi", L"--no-sound", L"--folder", temp.path()});
    const std::vector<std::wstring> files = filesIn(temp.path());
    if (!underWine()) {
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(endsWith(files[0], L".mp4"));
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(
                  "Не удалось создать файл MP4. Проверьте папку и компоненты мультимедиа Windows. "
                  "(0x80070057)",
                  0),
              0u)
        << result.err;
    EXPECT_EQ(result.err.find("меню"), std::string::npos) << "zelk-cli has no menu";
    EXPECT_NE(result.err.find("\n\nЗапасной режим AVI: zelk-cli record --quality 3."),
              std::string::npos)
        << result.err;
    ASSERT_EQ(files.size(), 1u) << "only the backup";
    EXPECT_TRUE(endsWith(files[0], L" — резерв.avi")) << toUtf8(files[0]);
}

// The NVENC path of zelk-cli.exe with this program standing in for ffmpeg:
// it checks the stream and writes the MP4, which the recorder verifies and
// moves to its final name.
TEST_F(RecordMp4UnderWindows, TheHardwarePipeFeedsTheReaderAndSavesTheMp4) {
    const std::wstring report = temp.file(L"report.txt");
    SetEnvironmentVariableW(test::kPipeReaderReport, report.c_str());
    const std::wstring folder = temp.file(L"записи");
    const test::ProcessResult result =
        test::runProcess({test::builtProgram(L"zelk-cli"), L"record", L"--quality", L"2",
                          L"--seconds", L"2", L"--gdi", L"--no-sound", L"--hardware", L"--ffmpeg",
                          test::thisProgram(), L"--folder", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string found = test::readFile(report);
    EXPECT_EQ(test::reportValue(found, "error"), "") << found;
    EXPECT_EQ(test::reportValue(found, "fps"), "15");
    EXPECT_EQ(test::reportValue(found, "audio"), "0");
    EXPECT_GE(std::stoi(test::reportValue(found, "video")), 25) << found;
    const std::vector<std::wstring> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u) << "the MP4 alone, no backup";
    EXPECT_TRUE(endsWith(files[0], L".mp4"));
    EXPECT_EQ(result.out, toUtf8(files[0]) + "\r\n");
}

}  // namespace
}  // namespace zelk
