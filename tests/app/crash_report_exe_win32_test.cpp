/*
 * Makes a test build of the program crash and checks what remains in the log folder: a minidump
 * and a text report for the crash, with old reports removed beyond a limit. The tests count files,
 * so the fixture first clears earlier reports and the marker that records which report was
 * announced. The first test goes on to start the ordinary program three times to see when the
 * notice appears.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/crash_report.h"
#include "base/diagnostics_log.h"
#include "base/text.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/minidump_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The crash writer of the real program: the test build's hook writes
// through a null pointer on a thread of its own once the window is up.
class ZelkCrash : public ZelkExe {
protected:
    void SetUp() override {
        ZelkExe::SetUp();
        logs = diagnosticsLogFolder();
        ASSERT_FALSE(logs.empty());
        for (const std::wstring& name : reportFiles()) {
            DeleteFileW((logs + L"\\" + name).c_str());
        }
        // Deleted separately because reportFiles leaves it out; the first start after the crash
        // expects it to be absent.
        DeleteFileW((logs + L"\\crash-shown").c_str());
    }

    std::vector<std::wstring> reportFiles() const {
        std::vector<std::wstring> names;
        std::unique_ptr<LogFolder> folder = openLogFolder(logs);
        for (const std::wstring& name : folder->names()) {
            // rfind with position 0 is a prefix test. The marker shares the prefix but is not a
            // report.
            if (name.rfind(L"crash-", 0) == 0 && name != L"crash-shown") {
                names.push_back(name);
            }
        }
        return names;
    }

    static int crashOnce() {
        // A child process takes its environment when it is created, so the variable is set just
        // before the start and removed right after; programs started later do not inherit it.
        SetEnvironmentVariableW(L"ZELK_TEST_CRASH", L"1");
        ZelkProcess crashing(L"", test::builtProgram(L"ZelkCrashTest"));
        SetEnvironmentVariableW(L"ZELK_TEST_CRASH", nullptr);
        return crashing.waitExit(kLimit);
    }

    std::wstring logs;
};

TEST_F(ZelkCrash, ACrashLeavesAMinidumpAndTheLastLogLinesAndEnds) {
    // The exit code arrives as a signed int, where 0xC0000005 is negative; both sides are cast so
    // that they compare as the same unsigned type.
    EXPECT_EQ(static_cast<DWORD>(crashOnce()), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_TRUE(test::mainWindows().empty());
    const std::vector<std::wstring> files = reportFiles();
    // One crash gives one pair of files, told apart below by the .dmp ending.
    ASSERT_EQ(files.size(), 2u);
    std::wstring dumpFile;
    std::wstring textFile;
    for (const std::wstring& name : files) {
        (endsWith(name, L".dmp") ? dumpFile : textFile) = logs + L"\\" + name;
    }
    ASSERT_FALSE(dumpFile.empty());
    ASSERT_FALSE(textFile.empty());

    const test::Minidump dump = test::readMinidump(test::readFile(dumpFile));
    ASSERT_TRUE(dump.valid) << dump.error;
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(dump.exceptionCode, static_cast<std::uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    // The faulting address must lie inside the test program's own module, which shows that the
    // dump describes this crash and not a fault elsewhere.
    const test::MinidumpModule* module = dump.moduleAt(dump.exceptionAddress);
    ASSERT_NE(module, nullptr) << "no module holds 0x" << std::hex << dump.exceptionAddress;
    EXPECT_TRUE(endsWith(module->name, L"ZelkCrashTest.exe")) << toUtf8(module->name);
    EXPECT_NE(dump.threadId, 0u);

    const std::string text = test::readFile(textFile);
    EXPECT_NE(text.find("Отчёт о сбое Zelk.exe "), std::string::npos) << text;
    EXPECT_NE(text.find("Исключение 0xC0000005"), std::string::npos) << text;
    EXPECT_NE(text.find("(ZelkCrashTest.exe+0x"), std::string::npos) << text;
    EXPECT_NE(text.find("Минидамп записан"), std::string::npos) << text;
    EXPECT_NE(text.find(" test.crash"), std::string::npos) << "the log's last lines\n" << text;

    // The next start tells where the report is, once; with quiet notices it
    // waits for a start that may show it.
    for (int start = 0; start < 3; ++start) {
        // Start 0 is quiet and shows nothing, start 1 shows the notice, and start 2 stays silent
        // because the report has already been announced.
        RegistryStore(kRegistryKey).writeDword(L"Quiet", start == 0 ? 1 : 0);
        ZelkProcess zelk;
        HWND window = waitForWindow();
        ASSERT_TRUE(window);
        // The notice comes before the message loop: once the window answers,
        // it is there or it never comes.
        DWORD_PTR answer = 0;
        // WM_NULL has no effect of its own; a reply means that the window's thread is handling
        // messages.
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kLimit, &answer));
        HWND notice = nullptr;
        // Only start 1 expects the notice and gets the full limit. The other starts wait out their
        // whole time to confirm its absence, so it is kept to 500 ms.
        const bool shown = test::waitUntil(
            [&notice] {
                notice = FindWindowW(L"ZelkNotice16", nullptr);
                return notice && IsWindowVisible(notice);
            },
            start == 1 ? kLimit : 500);
        EXPECT_EQ(shown, start == 1) << "start " << start;
        test::clickButton(window, 14);
        EXPECT_EQ(zelk.waitExit(kLimit), 0);
        // A missing marker after the quiet start shows that the notice was not used up there.
        EXPECT_EQ(test::fileExists(logs + L"\\crash-shown"), start > 0) << "start " << start;
    }
    // The marker holds the report's name without folder or extension.
    EXPECT_EQ(test::readFile(logs + L"\\crash-shown"), toUtf8(fs::path(dumpFile).stem().wstring()));
}

TEST_F(ZelkCrash, AtMostFiveReportsAreKept) {
    // Six older reports of earlier crashes.
    for (int day = 1; day <= 6; ++day) {
        // The single digit after "0" makes a two-digit day, so the names sort by age.
        const std::wstring name = logs + L"\\crash-2020-01-0" + std::to_wstring(day) + L"-120000";
        ASSERT_TRUE(test::writeFile(name + L".dmp", "MDMP"));
        ASSERT_TRUE(test::writeFile(name + L".txt", "old"));
    }
    EXPECT_EQ(static_cast<DWORD>(crashOnce()), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    const std::vector<std::wstring> files = reportFiles();
    // Six old reports and the new one make seven. Five are kept at two files each, hence ten
    // files, and the two oldest, days 1 and 2, must be gone.
    EXPECT_EQ(files.size(), 10u);
    for (const std::wstring& name : files) {
        EXPECT_EQ(name.find(L"crash-2020-01-01"), std::wstring::npos) << toUtf8(name);
        EXPECT_EQ(name.find(L"crash-2020-01-02"), std::wstring::npos) << toUtf8(name);
    }
}

}  // namespace
}  // namespace zelk
