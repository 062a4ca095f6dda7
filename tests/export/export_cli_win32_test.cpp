// zelk-cli.exe export under Wine with a Windows test program standing in for
// ffmpeg: the order of the attempts and the command lines it receives. Wine
// has no MP4 sink writer, so the Media Foundation transcode between the two
// ffmpeg runs always fails here.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "encoders/ffmpeg_process.h"
#include "export/ffmpeg_export.h"
#include "tests/export/test_recordings.h"
#include "tests/support/export_fakes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    return result;
}

// Standard output through the C runtime ends lines with "\r\n".
std::string unixLines(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class ExportCliWine : public ::testing::Test {
protected:
    void SetUp() override {
        source = recordings.file(L"Зелк 2026-03-07 12-00-00 — Заказ 5.avi");
        test::writeFile(source, std::string(4096, 'a'));  // no video the transcoder can read
        log = tools.file(L"calls.log");
        const std::wstring mp4 = tools.file(L"copy.mp4");
        test::writeFile(mp4, test::minimalMp4());
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_LOG", log.c_str());
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_MP4", mp4.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_LOG", nullptr);
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_MP4", nullptr);
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", nullptr);
    }

    test::ProcessResult run(const wchar_t* plan, std::vector<std::wstring> options) {
        SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", plan);
        test::writeFile(log, "");
        std::vector<std::wstring> args = {test::builtProgram(L"zelk-cli"), L"export", source,
                                          L"--ffmpeg", ffmpeg};
        args.insert(args.end(), options.begin(), options.end());
        return test::runProcess(args);
    }

    // The command line up to the temporary output, and that the output is
    // the temporary name beside the source.
    void expectCommandLine(const std::string& line, const std::string& range,
                           const std::string& encoder) {
        const std::string head = "\"" + toUtf8(ffmpeg) + "\" -nostdin -loglevel error -n " +
                                 range.substr(0, range.find('|')) + " -i \"" + toUtf8(source) +
                                 "\" " + range.substr(range.find('|') + 1) +
                                 "-map 0:v:0 -map 0:a:0? -c:v " + encoder +
                                 " -b:v 1250k -pix_fmt yuv420p -c:a aac -b:a 96k "
                                 "-movflags +faststart \"" +
                                 toUtf8(recordings.file(L"Зелк 2026-03-07 12-00-00 — Telegram."));
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_TRUE(line.size() > head.size() &&
                    line.compare(line.size() - 12, 12, ".export.mp4\"") == 0)
            << line;
    }

    test::TempFolder recordings;
    test::TempFolder tools;
    std::wstring source;
    std::wstring log;
    const std::wstring ffmpeg = test::builtProgram(L"zelk_fake_export_ffmpeg");
};

TEST_F(ExportCliWine, NvencFirstThenX264AfterTheTranscoder) {
    const test::ProcessResult result =
        run(L"fail,copy", {L"--hardware", L"--start", L"2", L"--end", L"7"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::wstring copy = recordings.file(L"Зелк 2026-03-07 12-00-00 — Telegram — Заказ 5.mp4");
    EXPECT_EQ(unixLines(result.out), toUtf8(copy) + "\n");
    EXPECT_EQ(test::readFile(copy), test::minimalMp4());
    const std::vector<std::string> calls = lines(test::readFile(log));
    ASSERT_EQ(calls.size(), 2u);
    expectCommandLine(calls[0], "-ss 2|-t 5 ", "h264_nvenc");
    expectCommandLine(calls[1], "-ss 2|-t 5 ", "libx264 -preset veryfast");
    EXPECT_EQ(test::filesInFolder(recordings.path()).size(), 2u);
}

TEST_F(ExportCliWine, NvencThatWorksIsTheOnlyRun) {
    const test::ProcessResult result = run(L"copy", {L"--hardware", L"--start", L"10"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> calls = lines(test::readFile(log));
    ASSERT_EQ(calls.size(), 1u);
    expectCommandLine(calls[0], "-ss 10|", "h264_nvenc");

    // The next copy of the same recording gets the next name.
    const test::ProcessResult again = run(L"copy", {});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(
        unixLines(again.out),
        toUtf8(recordings.file(L"Зелк 2026-03-07 12-00-00 — Telegram (2) — Заказ 5.mp4")) + "\n");
    const std::vector<std::string> second = lines(test::readFile(log));
    ASSERT_EQ(second.size(), 1u);  // without --hardware: the transcoder, then x264
    expectCommandLine(second[0], "-ss 0|", "libx264 -preset veryfast");
}

TEST_F(ExportCliWine, EveryFailureLeavesOnlyTheSource) {
    struct Case {
        const wchar_t* plan;
        std::vector<std::wstring> options;
        std::size_t runs;
    };
    const Case cases[] = {
        {L"fail,fail", {L"--hardware"}, 2},
        {L"none,none", {L"--hardware"}, 2},  // exit code 0 without a file
        {L"empty", {}, 1},                   // exit code 0 with an empty file
    };
    for (const Case& c : cases) {
        const test::ProcessResult result = run(c.plan, c.options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(toUtf8(kMessageExportFailed)), std::string::npos) << result.err;
        EXPECT_EQ(lines(test::readFile(log)).size(), c.runs);
        EXPECT_EQ(test::filesInFolder(recordings.path()),
                  std::vector<std::wstring>{L"Зелк 2026-03-07 12-00-00 — Заказ 5.avi"});
    }
}

// The real launcher with a stand-in that writes a little and then hangs (a
// stalled driver): the watchdog terminates it, and a cancel request (the
// program's exit) ends it at once.
TEST_F(ExportCliWine, AStalledFfmpegIsTerminated) {
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", L"hang,hang");
    const std::wstring output = recordings.file(L"out.export.mp4");
    ExportControl control;
    FfmpegProcess process;
    EXPECT_FALSE(
        runFfmpegExport(process, ffmpeg, {source, output, 0, 0}, true, control, {20, 1000}));
    EXPECT_FALSE(process.running());
    if (test::fileExists(output)) {
        EXPECT_TRUE(DeleteFileW(output.c_str())) << "the terminated process still holds its output";
    }

    ExportControl cancel;
    cancel.cancelRequested = true;
    FfmpegProcess cancelled;
    EXPECT_FALSE(runFfmpegExport(cancelled, ffmpeg, {source, output, 0, 0}, true, cancel));
    // The second stand-in may be ended before it has logged anything.
    EXPECT_GE(lines(test::readFile(log)).size(), 1u);
}

// A killed zelk-cli.exe (TerminateProcess, as the task manager ends it) takes
// the ffmpeg it started along: the job it runs in ends with its last handle.
// The next export removes the temporary file the killed one left.
TEST_F(ExportCliWine, AKilledExportTakesItsFfmpegAlongAndTheNextRemovesItsFile) {
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", L"hang");
    test::writeFile(log, "");
    std::wstring command = L"\"" + test::builtProgram(L"zelk-cli") + L"\" export \"" + source +
                           L"\" --hardware --ffmpeg \"" + ffmpeg + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &created));
    CloseHandle(created.hThread);
    const auto temporary = [&] {
        for (const std::wstring& name : test::filesInFolder(recordings.path())) {
            if (name.size() > 11 && name.compare(name.size() - 11, 11, L".export.mp4") == 0) {
                return recordings.path() + L"\\" + name;
            }
        }
        return std::wstring();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !temporary().empty(); }, 30'000));
    const std::wstring left = temporary();
    TerminateProcess(created.hProcess, 9);
    WaitForSingleObject(created.hProcess, 10'000);
    CloseHandle(created.hProcess);
    // The stand-in holds its output open while it runs: only once it has
    // ended can the file be opened exclusively.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            HANDLE file =
                CreateFileW(left.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                return false;
            }
            CloseHandle(file);
            return true;
        },
        10'000))
        << "ffmpeg outlived the export";

    const test::ProcessResult next = run(L"copy", {L"--hardware"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(temporary().empty()) << toUtf8(temporary());
}

}  // namespace
}  // namespace zelk
