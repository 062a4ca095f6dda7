/*
 * Names, lists, prunes and words the crash reports, and tells the user about the newest one once.
 * File names carry all the order: crashReportName writes a fixed-width time, reportOf accepts only
 * that shape, and sorting the names sorts the reports. At a start crashNoticeAtStart looks for a
 * report not yet told; after the notice has been displayed, crashNoticeShown records it in a
 * marker file, which the next start compares.
 */
#include "base/crash_report.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace zelk {

namespace {

constexpr std::wstring_view kCrashPrefix = L"crash-";
constexpr const wchar_t* kShownMarker = L"crash-shown";

// The report a file belongs to: "crash-YYYY-MM-DD-HHMMSS" of
// "crash-YYYY-MM-DD-HHMMSS.dmp" or ".txt"; empty for any other file.
std::wstring reportOf(const std::wstring& name) {
    constexpr std::size_t length = 6 + 17;  // "crash-" + "YYYY-MM-DD-HHMMSS"
    // The name must have exactly 23 + 4 = 27 characters, which also makes the substr and index
    // accesses below valid. The marker file, with 11 characters, is never taken for a report.
    if (name.size() != length + 4 || name.compare(0, kCrashPrefix.size(), kCrashPrefix) != 0) {
        return {};
    }
    const std::wstring extension = name.substr(length);
    if (extension != L".dmp" && extension != L".txt") {
        return {};
    }
    for (std::size_t i = kCrashPrefix.size(); i < length; ++i) {
        // In "crash-2031-05-06-070809" the year fills positions 6 to 9, so the dashes stand at 10,
        // 13 and 16. Only the shape is checked: a month of 99 would pass.
        const bool dash = i == 10 || i == 13 || i == 16;
        if (dash ? name[i] != L'-' : (name[i] < L'0' || name[i] > L'9')) {
            return {};
        }
    }
    return name.substr(0, length);
}

std::vector<std::wstring> reportsNewestFirst(const std::vector<std::wstring>& names) {
    std::vector<std::wstring> reports;
    for (const std::wstring& name : names) {
        std::wstring report = reportOf(name);
        // The .dmp and the .txt of one crash give the same report, which must count once, or a
        // pair would take up two places in the ranking.
        if (!report.empty() && std::find(reports.begin(), reports.end(), report) == reports.end()) {
            reports.push_back(std::move(report));
        }
    }
    // The names hold the time in fixed-width digits: their order is the time's.
    std::sort(reports.rbegin(), reports.rend());
    return reports;
}

}  // namespace

std::wstring crashReportName(const LocalTime& time) {
    wchar_t name[48];
    // reportOf depends on this exact pattern and its zero padding; change both together, or new
    // reports are neither pruned nor announced.
    std::swprintf(name, 48, L"crash-%04u-%02u-%02u-%02u%02u%02u", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return name;
}

std::vector<std::wstring> crashFilesToRemove(const std::vector<std::wstring>& names,
                                             std::size_t kept) {
    const std::vector<std::wstring> reports = reportsNewestFirst(names);
    std::vector<std::wstring> remove;
    for (const std::wstring& name : names) {
        const std::wstring report = reportOf(name);
        if (report.empty()) {
            continue;
        }
        const auto rank = std::find(reports.begin(), reports.end(), report) - reports.begin();
        // Rank 0 is the newest. Both files of a report share its rank, so they stay or go
        // together: with kept = 1 and two crashes, both files of the older one are listed. Files
        // that are not reports are never listed.
        if (static_cast<std::size_t>(rank) >= kept) {
            remove.push_back(name);
        }
    }
    return remove;
}

std::string crashReportText(const CrashFacts& facts, const std::vector<std::string>& logLines) {
    char line[256];
    std::string text = "Отчёт о сбое " + facts.program + "\r\n";
    std::snprintf(line, sizeof line, "Исключение 0x%08X по адресу 0x%016llX", facts.code,
                  static_cast<unsigned long long>(facts.address));
    text += line;
    if (!facts.module.empty()) {
        // snprintf cuts a very long module name to fit the buffer instead of writing past it.
        std::snprintf(line, sizeof line, " (%s+0x%llX)", facts.module.c_str(),
                      static_cast<unsigned long long>(facts.moduleOffset));
        text += line;
    }
    std::snprintf(line, sizeof line, ", поток %u\r\n", facts.threadId);
    text += line;
    text += facts.dumpWritten ? "Минидамп записан рядом (.dmp).\r\n"
                              : "Минидамп записать не удалось.\r\n";
    text += "\r\nПоследние строки журнала:\r\n";
    for (const std::string& logLine : logLines) {
        text += logLine + "\r\n";
    }
    return text;
}

// Only the newest report is compared with the marker, so after several crashes between two starts
// a single notice appears, for the last of them.
std::optional<std::wstring> pendingCrashNotice(LogFolder& folder) {
    const std::vector<std::wstring> reports = reportsNewestFirst(folder.names());
    if (reports.empty() || fromUtf8(folder.read(kShownMarker)) == reports.front()) {
        return std::nullopt;
    }
    return reports.front();
}

void markCrashNoticeTold(LogFolder& folder, const std::wstring& report) {
    // The old marker has to go first: append would leave both names in the file, and that text
    // would equal no report, so the notice would return at each start.
    folder.remove(kShownMarker);
    folder.append(kShownMarker, toUtf8(report));
}

std::wstring crashNoticeText(const std::wstring& shownFolder) {
    return L"Отчёт о сбое: " + shownFolder;
}

// Only reads. The marker is left to crashNoticeShown, so if the program ends before the notice is
// displayed, the next start offers it again.
std::optional<CrashNotice> crashNoticeAtStart() {
    std::unique_ptr<LogFolder> files = openLogFolder(diagnosticsLogFolder());
    if (!files) {
        return std::nullopt;
    }
    const std::optional<std::wstring> report = pendingCrashNotice(*files);
    if (!report) {
        return std::nullopt;
    }
    return CrashNotice{*report, crashNoticeText(diagnosticsLogFolderForUsers())};
}

void crashNoticeShown(const CrashNotice& notice) {
    if (std::unique_ptr<LogFolder> files = openLogFolder(diagnosticsLogFolder())) {
        markCrashNoticeTold(*files, notice.report);
    }
    logEvent("crash.notice", {logText("report", notice.report)});
}

}  // namespace zelk
