#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics_log.h"
#include "base/local_time.h"

namespace zelk {

// Crash reports: after an unhandled exception the program writes a minidump
// and a short text with the last lines of the diagnostics log into the log
// folder, as "crash-2025-01-31-140509.dmp" and "….txt", and ends. At most
// the five newest reports are kept. The next start tells the user once where
// the newest report is.

inline constexpr std::size_t kCrashReportsKept = 5;
inline constexpr std::size_t kCrashLogLines = 50;

// "crash-2025-01-31-140509".
std::wstring crashReportName(const LocalTime& time);

// The files of the folder that belong to reports older than the newest
// `kept` ones (a report is its .dmp and its .txt).
std::vector<std::wstring> crashFilesToRemove(const std::vector<std::wstring>& names,
                                             std::size_t kept = kCrashReportsKept);

// What the report's text says besides the log lines.
struct CrashFacts {
    std::string program;  // "Zelk.exe 1.22.0"
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::string module;  // file name of the module holding the address, or empty
    std::uint64_t moduleOffset = 0;
    std::uint32_t threadId = 0;
    bool dumpWritten = false;
};

std::string crashReportText(const CrashFacts& facts, const std::vector<std::string>& logLines);

// The newest report not yet told to the user; none when every report was
// told already. Once told, "crash-shown" holds its name.
std::optional<std::wstring> pendingCrashNotice(LogFolder& folder);
void markCrashNoticeTold(LogFolder& folder, const std::wstring& report);

// The notice of a report: its title and its one line of text, which names
// the folder as the user types it into Explorer.
inline constexpr const wchar_t* kCrashNoticeTitle = L"Зелк завершился из-за сбоя";
std::wstring crashNoticeText(const std::wstring& shownFolder);

// Installs the process's crash writer for the log folder of this user
// (Windows; elsewhere nothing happens). program names the program and its
// version in the report.
void installCrashReporter(const std::string& program);

// For the start of the program, before anything of this run can crash: the
// notice of a report not yet told, and, once it was shown, its marking.
struct CrashNotice {
    std::wstring report;
    std::wstring text;
};
std::optional<CrashNotice> crashNoticeAtStart();
void crashNoticeShown(const CrashNotice& notice);

}  // namespace zelk
