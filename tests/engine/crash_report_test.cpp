/*
 * Checks crash reports from file naming to the notice shown afterwards. Plain functions do the
 * work: the name comes from a local time, the old files are picked out of a list of names, and the
 * text is built from the gathered facts. The notice tests run on an in-memory log folder, where
 * the file crash-shown carries the state between calls: marking a report as told writes its name
 * there, and the pending query then stops returning it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/crash_report.h"
#include "base/text.h"
#include "tests/support/memory_log_folder.h"

namespace zelk {
namespace {

TEST(CrashReport, NamesKeepTheFiveNewestReports) {
    EXPECT_EQ(crashReportName({2025, 1, 31, 14, 5, 9, 0}), L"crash-2025-01-31-140509");
    // None of these four names may come back for removal, although three of them start with
    // "crash-": only a full report name with .dmp or .txt counts.
    std::vector<std::wstring> names = {L"Zelk-2025-01-31.log", L"crash-shown",
                                       L"crash-2025-01-31-140509.txt.bak", L"crash-notes.txt"};
    // Seven reports, one of them without its dump; written in another order.
    for (const wchar_t* report :
         {L"crash-2025-01-03-000000", L"crash-2024-12-31-235959", L"crash-2025-01-01-120000",
          L"crash-2025-01-02-080000", L"crash-2025-01-02-070000", L"crash-2025-01-04-000000"}) {
        names.push_back(std::wstring(report) + L".dmp");
        names.push_back(std::wstring(report) + L".txt");
    }
    names.push_back(L"crash-2024-12-30-101010.txt");
    std::vector<std::wstring> removed = crashFilesToRemove(names);
    // Sorted because the order of the returned names is no part of what is checked.
    std::sort(removed.begin(), removed.end());
    // Seven reports less the five newest leaves 2024-12-30 and 2024-12-31; a report counts once,
    // whether it has one file or two.
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"crash-2024-12-30-101010.txt",
                                                  L"crash-2024-12-31-235959.dmp",
                                                  L"crash-2024-12-31-235959.txt"}));
    EXPECT_TRUE(crashFilesToRemove({L"crash-2025-01-04-000000.dmp"}).empty());
}

TEST(CrashReport, TheTextHoldsTheExceptionAndTheLastLogLines) {
    CrashFacts facts;
    facts.program = "Zelk.exe 1.22.0";
    facts.code = 0xC0000005;
    facts.address = 0x140001234;
    facts.module = "Zelk.exe";
    // The offset is the address less the module's base: 0x140001234 - 0x140000000 = 0x1234.
    facts.moduleOffset = 0x1234;
    facts.threadId = 77;
    facts.dumpWritten = true;
    const std::string text = crashReportText(facts, {"line one", "line two"});
    EXPECT_EQ(text,
              "Отчёт о сбое Zelk.exe 1.22.0\r\n"
              "Исключение 0xC0000005 по адресу 0x0000000140001234 (Zelk.exe+0x1234), поток 77\r\n"
              "Минидамп записан рядом (.dmp).\r\n"
              "\r\nПоследние строки журнала:\r\nline one\r\nline two\r\n");
}

TEST(CrashReport, TheNewestReportIsToldOnce) {
    test::MemoryLogFolder folder;
    EXPECT_FALSE(pendingCrashNotice(folder).has_value());
    folder.files[L"crash-2025-01-02-080000.dmp"] = "MDMP";
    folder.files[L"crash-2025-01-02-080000.txt"] = "text";
    folder.files[L"crash-2025-01-01-080000.txt"] = "older";
    // Pending until it was shown.
    EXPECT_EQ(pendingCrashNotice(folder), std::optional<std::wstring>(L"crash-2025-01-02-080000"));
    EXPECT_EQ(pendingCrashNotice(folder), std::optional<std::wstring>(L"crash-2025-01-02-080000"));
    // Telling the newest report also settles the older one of 2025-01-01, which is not offered
    // next.
    markCrashNoticeTold(folder, L"crash-2025-01-02-080000");
    EXPECT_FALSE(pendingCrashNotice(folder).has_value());
    // A new crash is told again.
    folder.files[L"crash-2025-01-03-090000.txt"] = "text";
    EXPECT_EQ(pendingCrashNotice(folder), std::optional<std::wstring>(L"crash-2025-01-03-090000"));
    markCrashNoticeTold(folder, L"crash-2025-01-03-090000");
    EXPECT_FALSE(pendingCrashNotice(folder).has_value());
    // The marker holds just the last name told, replaced rather than appended to.
    EXPECT_EQ(folder.files[L"crash-shown"], "crash-2025-01-03-090000");
    EXPECT_EQ(crashNoticeText(L"%LOCALAPPDATA%\\Zelk\\Logs"),
              L"Отчёт о сбое: %LOCALAPPDATA%\\Zelk\\Logs");
}

}  // namespace
}  // namespace zelk
