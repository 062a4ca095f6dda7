/*
 * Checks the diagnostics log: how a line is put together, which file it goes to, and when files
 * are pruned or closed for the day. Times are passed in by the tests, so a change of day is just
 * another argument. Most tests hand the log an in-memory folder and keep a reference to it for
 * looking at the files; one uses real files with two writers. The last test installs a log for the
 * whole process and reads what raised failures leave there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics_log.h"
#include "base/failure.h"
#include "base/file_system.h"
#include "base/text.h"
#include "tests/support/memory_log_folder.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The fixed 5, 9 and 120 are minute, second and millisecond, so a default time is written as
// 12:05:09.120.
LocalTime at(unsigned year, unsigned month, unsigned day, unsigned hour = 12) {
    return {year, month, day, hour, 5, 9, 120};
}

// Splits at line feeds. The one that ends the text adds no empty line, so "a\nb\n" gives two; a
// last line without its line feed is still returned.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find('\n', start);
        lines.push_back(text.substr(start, stop - start));
        start = stop == std::string::npos ? text.size() : stop + 1;
    }
    return lines;
}

TEST(DiagnosticsLog, LinesCarryTimeProgramProcessEventAndFieldsOnOneLine) {
    struct Case {
        LogField field;
        std::string written;
    };
    // A plain word such as gdi stays bare, while empty text and text with spaces are quoted.
    // Inside the quotes, control characters become \n, \r, \t or two hex digits, and letters
    // outside ASCII are kept as UTF-8.
    const std::vector<Case> cases = {
        {logNumber("fps", 30), "fps=30"},
        {logNumber("drift", -12), "drift=-12"},
        {logCode("code", 0x80004001u), "code=0x80004001"},
        {logFlag("sound", true), "sound=1"},
        {logText("route", L"gdi"), "route=gdi"},
        {logText("message", L"Ошибка записи."), "message=\"Ошибка записи.\""},
        {logText("device", L""), "device=\"\""},
        // A value can never start a line or a field of its own.
        {logText("name", L"a\nb\r\tc"), "name=\"a\\nb\\r\\tc\""},
        {logText("name", L"x=1 \"y\" \\z"), "name=\"x=1 \\\"y\\\" \\\\z\""},
        {logText("name", std::wstring(L"\x01") + L"\x7f"), "name=\"\\x01\\x7F\""},
    };
    for (const Case& c : cases) {
        const std::string line =
            logLine(at(2025, 1, 31), "zelk-cli", 4242, "recording.start", {c.field});
        EXPECT_EQ(line,
                  "2025-01-31 12:05:09.120 zelk-cli[4242] recording.start " + c.written + "\n");
    }
    // Without fields the line ends right after the event, with no trailing space.
    EXPECT_EQ(logLine(at(2025, 1, 31), "Zelk.exe", 7, "log.start", {}),
              "2025-01-31 12:05:09.120 Zelk.exe[7] log.start\n");
}

TEST(DiagnosticsLog, FileNamesAndDays) {
    EXPECT_EQ(logFileName(at(2025, 1, 31)), L"Zelk-2025-01-31.log");
    LocalTime day;
    ASSERT_TRUE(logFileDay(L"Zelk-2024-02-29.log", day));
    EXPECT_EQ(day.year, 2024u);
    EXPECT_EQ(day.month, 2u);
    EXPECT_EQ(day.day, 29u);
    // Refused in turn for month 13, the extension, a two-digit year, another prefix, a lower-case
    // first letter and a day that is not a number. Pruning must not take such files for the log's
    // own.
    for (const wchar_t* other :
         {L"Zelk-2024-13-01.log", L"Zelk-2024-02-29.txt", L"Zelk-24-02-29.log",
          L"crash-2024-02-29-120000.dmp", L"zelk-2024-02-29.log", L"Zelk-2024-02-2x.log"}) {
        EXPECT_FALSE(logFileDay(other, day)) << toUtf8(other);
    }
    // Day 0 although the time is noon: the hour plays no part in the day number.
    EXPECT_EQ(dayNumber(at(1970, 1, 1)), 0);
    EXPECT_EQ(dayNumber(at(2000, 3, 1)) - dayNumber(at(2000, 2, 28)), 2);  // a leap year
    // 2100 divides by 100 but not by 400, so February ends on the 28th.
    EXPECT_EQ(dayNumber(at(2100, 3, 1)) - dayNumber(at(2100, 2, 28)), 1);  // not one
    EXPECT_EQ(dayNumber(at(2025, 1, 1)) - dayNumber(at(2024, 12, 25)), 7);
}

TEST(DiagnosticsLog, OneFileADaySevenDaysKept) {
    auto owned = std::make_unique<test::MemoryLogFolder>();
    // The log takes ownership of the folder below; this reference holds only while the log lives.
    test::MemoryLogFolder& folder = *owned;
    // Last year's and older files, and files that are not the log's.
    for (const wchar_t* name :
         {L"Zelk-2024-12-24.log", L"Zelk-2024-12-25.log", L"Zelk-2024-12-26.log",
          L"Zelk-2025-01-01.log", L"notes.txt", L"crash-2024-01-01-100000.txt"}) {
        folder.files[name] = "x\n";
    }
    DiagnosticsLog log(std::move(owned), "zelk-cli", 1);
    // The first write prunes. With seven days kept, counting today, the oldest is January 1 less
    // six days, December 26, so December 25 goes.
    log.write(at(2025, 1, 1), "a", {});
    // Seven days: 2024-12-26 … 2025-01-01.
    EXPECT_EQ(folder.files.count(L"Zelk-2024-12-24.log"), 0u);
    EXPECT_EQ(folder.files.count(L"Zelk-2024-12-25.log"), 0u);
    EXPECT_EQ(folder.files.count(L"Zelk-2024-12-26.log"), 1u);
    EXPECT_EQ(folder.files.count(L"notes.txt"), 1u);
    EXPECT_EQ(folder.files.count(L"crash-2024-01-01-100000.txt"), 1u);
    log.write(at(2025, 1, 1, 23), "b", {});
    log.write(at(2025, 1, 2, 0), "c", {});
    // The line already in the file plus a and b: an existing file of the same day is appended to,
    // not replaced.
    EXPECT_EQ(linesOf(folder.files[L"Zelk-2025-01-01.log"]).size(), 3u);
    EXPECT_EQ(linesOf(folder.files[L"Zelk-2025-01-02.log"]).size(), 1u);
    // The new day prunes again.
    EXPECT_EQ(folder.files.count(L"Zelk-2024-12-26.log"), 0u);
    EXPECT_EQ(log.lastLines(5).back(), "2025-01-02 00:05:09.120 zelk-cli[1] c");
}

TEST(DiagnosticsLog, TheDaysSizeLimitEndsItWithOneLine) {
    auto owned = std::make_unique<test::MemoryLogFolder>();
    test::MemoryLogFolder& folder = *owned;
    DiagnosticsLog log(std::move(owned), "zelk-cli", 1, {1000, 7});
    // The lines take 46 or 47 bytes, about 4,700 for the hundred, so the limit of 1000 is reached
    // after some twenty of them.
    for (int i = 0; i < 100; ++i) {
        log.write(at(2025, 1, 1), "frame", {logNumber("n", i)});
    }
    const std::string& text = folder.files[L"Zelk-2025-01-01.log"];
    // The closing log.full line counts towards the limit too, so room for it has to be kept back.
    EXPECT_LE(text.size(), 1000u);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.back().find(" log.full limit=1000"), std::string::npos) << lines.back();
    // Many writes follow the one that hit the limit, yet the notice stands once, at the very end.
    EXPECT_EQ(lines.end()[-2].find("log.full"), std::string::npos);
    // The next day writes again.
    log.write(at(2025, 1, 2), "frame", {});
    EXPECT_EQ(linesOf(folder.files[L"Zelk-2025-01-02.log"]).size(), 1u);
}

TEST(DiagnosticsLog, AFolderThatCannotBeWrittenIsSkippedQuietly) {
    auto owned = std::make_unique<test::MemoryLogFolder>();
    owned->broken = true;
    DiagnosticsLog log(std::move(owned), "zelk-cli", 1);
    EXPECT_NO_THROW(log.write(at(2025, 1, 1), "recording.start", {logNumber("fps", 30)}));
    // With a folder that fails, even reading back gives an empty list instead of an exception.
    EXPECT_TRUE(log.lastLines(3).empty());
    // A log without any folder must also accept writes.
    DiagnosticsLog nowhere(nullptr, "zelk-cli", 1);
    EXPECT_NO_THROW(nowhere.write(at(2025, 1, 1), "recording.start", {}));
}

// The platform's folder: made on first use, lines appended from every
// writer, read back for a crash report.
TEST(DiagnosticsLog, ThePlatformFolderIsMadeAndAppendedTo) {
    test::TempFolder temp;
    // Neither Zelk nor Logs exists yet in the temporary folder, so two levels have to be made.
    const std::wstring path = temp.path() + pathSeparator() + L"Zelk" + pathSeparator() + L"Logs";
    DiagnosticsLog first(openLogFolder(path), "zelk-cli", 1);
    DiagnosticsLog second(openLogFolder(path), "Zelk.exe", 2);
    first.write(at(2025, 1, 1), "a", {logText("message", L"Не удалось создать файл MP4.")});
    second.write(at(2025, 1, 1), "b", {});
    const std::string text = test::readFile(path + pathSeparator() + L"Zelk-2025-01-01.log");
    EXPECT_EQ(text,
              "2025-01-01 12:05:09.120 zelk-cli[1] a message=\"Не удалось создать файл MP4.\"\n"
              "2025-01-01 12:05:09.120 Zelk.exe[2] b\n");
    // The first log returns a line that the second one wrote: last lines come from the shared
    // file, not from what a log remembers of its own writes.
    EXPECT_EQ(first.lastLines(1),
              std::vector<std::string>{"2025-01-01 12:05:09.120 Zelk.exe[2] b"});
    EXPECT_FALSE(diagnosticsLogFolder().empty());
}

// Every raised failure leaves its message and code in the process's log.
TEST(DiagnosticsLog, RaisedFailuresAreLoggedWithTheirCode) {
    auto owned = std::make_unique<test::MemoryLogFolder>();
    test::MemoryLogFolder& folder = *owned;
    replaceProcessLog(std::make_unique<DiagnosticsLog>(std::move(owned), "test", 3));
    // 0x80004001 has the top bit set, which makes it a failing HRESULT; a success code would not
    // throw.
    EXPECT_THROW(throwIfFailed(static_cast<HResult>(0x80004001), L"Кодировщик H.264 недоступен."),
                 Failure);
    EXPECT_THROW(fail(L"Экран недоступен."), Failure);
    // These lines are stamped with the real clock, so the file name is not known here and the file
    // is taken as the only one in the folder.
    ASSERT_EQ(folder.files.size(), 1u);
    const std::vector<std::string> lines = linesOf(folder.files.begin()->second);
    // Done after the lines are copied, since the folder belongs to the log being replaced, and
    // before the next ASSERT, which would leave the test early with this log still installed.
    replaceProcessLog(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" test[3] failure message=\"Кодировщик H.264 недоступен.\" "
                            "code=0x80004001"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" failure message=\"Экран недоступен.\""), std::string::npos);
}

}  // namespace
}  // namespace zelk
