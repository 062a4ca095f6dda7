/*
 * Turns events into text lines and keeps them in one size-limited file per day, reached through a
 * LogFolder. logEvent stamps the local time and hands the event to the process-wide log that
 * processLog makes on demand; writeLocked then prunes old days, checks the day's size and appends
 * what logLine built. Pruning and lastLines find files by the day that logFileDay parses out of
 * their names. One lock covers making and replacing the process's log, another covers writing.
 * setLogProgram has to come before the first processLog call, because the name is copied into the
 * log then.
 */
#include "base/diagnostics_log.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace zelk {

namespace {

// logFileName spells out the same prefix and suffix in its format string. Change them together, or
// logFileDay stops recognising the files and they are neither pruned nor found by lastLines.
constexpr std::wstring_view kLogPrefix = L"Zelk-";
constexpr std::wstring_view kLogSuffix = L".log";

// An empty value is quoted too, so that a field reads key="" and not a bare key=. The cast to
// unsigned char keeps the bytes of non-ASCII UTF-8 text above ' '; as signed chars they would be
// negative and count as control characters.
bool needsQuotes(std::string_view value) {
    if (value.empty()) {
        return true;
    }
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || c == '"' || c == '\\' || c == '=' || byte == 0x7F;
    });
}

void appendValue(std::string& line, std::string_view value) {
    if (!needsQuotes(value)) {
        line.append(value);
        return;
    }
    line.push_back('"');
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line.push_back('\\');
            line.push_back(c);
        } else if (c == '\n') {
            line.append("\\n");
        } else if (c == '\r') {
            line.append("\\r");
        } else if (c == '\t') {
            line.append("\\t");
        } else if (byte < ' ' || byte == 0x7F) {
            // The longest result, such as \x1B, takes four characters and the terminating zero.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line.append(escaped);
        } else {
            line.push_back(c);
        }
    }
    line.push_back('"');
}

// Reads exactly count digits. The range check is made per character, so a short text fails instead
// of being read past its end; on failure value may hold a partial number.
bool readDigits(std::wstring_view text, std::size_t at, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < L'0' || text[i] > L'9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    }
    return true;
}

}  // namespace

// The key is held as a view and has to outlive the field, as a string literal does; the value is a
// copy of its own.
LogField logText(std::string_view key, std::wstring_view value) {
    return {key, toUtf8(value)};
}

LogField logNumber(std::string_view key, std::int64_t value) {
    return {key, std::to_string(value)};
}

LogField logCode(std::string_view key, std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return {key, text};
}

LogField logFlag(std::string_view key, bool value) {
    return {key, value ? "1" : "0"};
}

std::wstring logFileName(const LocalTime& day) {
    wchar_t name[40];
    std::swprintf(name, 40, L"Zelk-%04u-%02u-%02u.log", day.year, day.month, day.day);
    return name;
}

bool logFileDay(std::wstring_view name, LocalTime& day) {
    // "Zelk-" YYYY "-" MM "-" DD ".log"
    if (name.size() != kLogPrefix.size() + 10 + kLogSuffix.size() ||
        name.substr(0, kLogPrefix.size()) != kLogPrefix ||
        name.substr(name.size() - kLogSuffix.size()) != kLogSuffix) {
        return false;
    }
    const std::size_t at = kLogPrefix.size();
    // Parsed into a local, so the caller's day is untouched when the name is rejected.
    LocalTime parsed;
    if (!readDigits(name, at, 4, parsed.year) || name[at + 4] != L'-' ||
        !readDigits(name, at + 5, 2, parsed.month) || name[at + 7] != L'-' ||
        !readDigits(name, at + 8, 2, parsed.day) || parsed.month < 1 || parsed.month > 12 ||
        parsed.day < 1 || parsed.day > 31) {
        return false;
    }
    day = parsed;
    return true;
}

std::int64_t dayNumber(const LocalTime& day) {
    // Days from civil (proleptic Gregorian), with March as the first month.
    const std::int64_t month = day.month;
    // January and February count to the year before, which puts the leap day at the very end of a
    // year. 1970-01-01 thus has year 1969, era 4, year of era 369, day of year 306 and day of era
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    const std::int64_t year = static_cast<std::int64_t>(day.year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m, counted from March as 0: 0 for
    // March, 31 for April, 61 for May.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Only field values are escaped; program and event go in as they are, so they must hold no spaces
// or new-lines if the line is to stay one line with its parts apart.
std::string logLine(const LocalTime& now, std::string_view program, std::uint32_t processId,
                    std::string_view event, std::initializer_list<LogField> fields) {
    char head[96];
    std::snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second, now.millisecond);
    std::string line = head;
    line.append(program);
    line.push_back('[');
    line.append(std::to_string(processId));
    line.append("] ");
    line.append(event);
    for (const LogField& field : fields) {
        line.push_back(' ');
        line.append(field.key);
        line.push_back('=');
        appendValue(line, field.value);
    }
    line.push_back('\n');
    return line;
}

DiagnosticsLog::DiagnosticsLog(std::unique_ptr<LogFolder> folder, std::string program,
                               std::uint32_t processId, LogLimits limits)
    : folder_(std::move(folder)),
      program_(std::move(program)),
      processId_(processId),
      limits_(limits) {}

void DiagnosticsLog::prune(const LocalTime& today) {
    const std::int64_t todayNumber = dayNumber(today);
    if (prunedDay_ == todayNumber) {
        return;
    }
    // Noted before the files are removed, so a file that cannot be removed is not tried again on
    // every line of the day.
    prunedDay_ = todayNumber;
    for (const std::wstring& name : folder_->names()) {
        LocalTime day;
        // With 7 days kept, on the 31st the file of the 24th goes (31 - 24 = 7) and that of the
        // 25th stays. Names that are not log files, such as the crash reports in the same folder,
        // are passed over.
        if (logFileDay(name, day) && todayNumber - dayNumber(day) >= limits_.daysKept) {
            folder_->remove(name);
        }
    }
}

void DiagnosticsLog::write(const LocalTime& now, std::string_view event,
                           std::initializer_list<LogField> fields) {
    // openLogFolder gives null when there is no place for a log; every event is then dropped here.
    if (!folder_) {
        return;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    writeLocked(now, event, fields);
}

void DiagnosticsLog::writeUnlessBusy(const LocalTime& now, std::string_view event,
                                     std::initializer_list<LogField> fields) {
    if (!folder_ || !lock_.try_lock()) {
        return;
    }
    // The lock is already held from try_lock; adopt_lock makes the guard only release it, also
    // when writing throws.
    const std::lock_guard<std::mutex> guard(lock_, std::adopt_lock);
    writeLocked(now, event, fields);
}

// The caller holds lock_, which guards prunedDay_ and fullDay_.
void DiagnosticsLog::writeLocked(const LocalTime& now, std::string_view event,
                                 std::initializer_list<LogField> fields) {
    prune(now);
    const std::wstring name = logFileName(now);
    // Asked of the folder each time instead of counted here, because other processes may append to
    // the same file.
    const std::uint64_t size = folder_->size(name);
    if (size >= limits_.bytesPerDay) {
        return;
    }
    // Room stays for the day's last line, which says that the rest is dropped.
    const std::string full =
        logLine(now, program_, processId_, "log.full",
                {logNumber("limit", static_cast<std::int64_t>(limits_.bytesPerDay))});
    const std::string line = logLine(now, program_, processId_, event, fields);
    // The closing line is counted along with the new one. With a limit of 1000, a file of 900
    // bytes and a closing line of 70, a line of 30 still fits and one of 31 does not. fullDay_
    // keeps this log from writing the closing line twice in a day.
    if (size + line.size() + full.size() <= limits_.bytesPerDay) {
        folder_->append(name, line);
    } else if (fullDay_ != dayNumber(now)) {
        fullDay_ = dayNumber(now);
        folder_->append(name, full);
    }
}

std::vector<std::string> DiagnosticsLog::lastLines(std::size_t count) {
    if (!folder_ || count == 0) {
        return {};
    }
    std::wstring newest;
    // Day numbers start at 0 for 1970-01-01, so -1 lets any later date win. The order in which the
    // folder lists its names does not matter.
    std::int64_t newestDay = -1;
    for (const std::wstring& name : folder_->names()) {
        LocalTime day;
        if (logFileDay(name, day) && dayNumber(day) > newestDay) {
            newestDay = dayNumber(day);
            newest = name;
        }
    }
    if (newest.empty()) {
        return {};
    }
    const std::string text = folder_->read(newest);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        // A last line without its new-line is still taken; start then ends up past the text, which
        // stops the loop.
        if (stop == std::string::npos) {
            stop = text.size();
        }
        if (stop > start) {
            lines.push_back(text.substr(start, stop - start));
            // Holds a sliding window: for count 2 and the lines a, b, c it becomes a b c and drops
            // a. Empty lines are not counted.
            if (lines.size() > count) {
                lines.erase(lines.begin());
            }
        }
        start = stop + 1;
    }
    return lines;
}

namespace {

struct ProcessLog {
    std::mutex lock;
    std::string program = "zelk";
    std::unique_ptr<DiagnosticsLog> log;
};

// A function-local static is built on first use, so logging works even from the initialisation of
// other statics.
ProcessLog& processLogState() {
    static ProcessLog state;
    return state;
}

}  // namespace

void setLogProgram(std::string_view program) {
    ProcessLog& state = processLogState();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.program = program;
}

// The lock covers only finding or making the log. The returned reference stays valid until
// replaceProcessLog destroys that log, so no other thread may be using it during a replacement.
DiagnosticsLog& processLog() {
    ProcessLog& state = processLogState();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (!state.log) {
        state.log = std::make_unique<DiagnosticsLog>(openLogFolder(diagnosticsLogFolder()),
                                                     state.program, logProcessId());
    }
    return *state.log;
}

void replaceProcessLog(std::unique_ptr<DiagnosticsLog> log) {
    ProcessLog& state = processLogState();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.log = std::move(log);
}

void logEvent(std::string_view event, std::initializer_list<LogField> fields) {
    try {
        processLog().write(localTimeNow(), event, fields);
    } catch (...) {
        // The log is never a reason for anything else to fail.
    }
}

}  // namespace zelk
