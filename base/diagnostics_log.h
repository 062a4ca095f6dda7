#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"

namespace zelk {

// The diagnostics log: one line per event in a daily file, for a user to send
// when something went wrong. Nothing in it is needed for the program to work:
// a log that cannot be written is skipped, never reported, never raised.

// One key=value field of a line. Values with spaces, quotes, backslashes or
// control characters are quoted and escaped, so that a line stays one line
// whatever a message or a device name holds.
struct LogField {
    std::string_view key;
    std::string value;
};

LogField logText(std::string_view key, std::wstring_view value);
LogField logNumber(std::string_view key, std::int64_t value);
LogField logCode(std::string_view key, std::uint32_t code);  // 0x%08X
LogField logFlag(std::string_view key, bool value);          // 1 or 0

// The files of the log folder, as the log uses them.
class LogFolder {
public:
    virtual ~LogFolder() = default;
    // Appends to the named file, creating it (and the folder) when missing.
    virtual bool append(const std::wstring& name, std::string_view bytes) = 0;
    // Bytes in the named file; 0 when it does not exist.
    virtual std::uint64_t size(const std::wstring& name) = 0;
    virtual std::vector<std::wstring> names() = 0;
    virtual bool remove(const std::wstring& name) = 0;
    // The whole file; empty when it cannot be read.
    virtual std::string read(const std::wstring& name) = 0;
};

struct LogLimits {
    std::uint64_t bytesPerDay = 4u << 20;
    std::int32_t daysKept = 7;
};

// "Zelk-2025-01-31.log".
std::wstring logFileName(const LocalTime& day);
// The day of a log file's name; false for any other name.
bool logFileDay(std::wstring_view name, LocalTime& day);
// Days since 1970-01-01 of a calendar date.
std::int64_t dayNumber(const LocalTime& day);

// The line of one event, with its new-line: "2025-01-31 14:05:09.120
// zelk-cli[4242] recording.start height=720 fps=30".
std::string logLine(const LocalTime& now, std::string_view program, std::uint32_t processId,
                    std::string_view event, std::initializer_list<LogField> fields);

class DiagnosticsLog {
public:
    DiagnosticsLog(std::unique_ptr<LogFolder> folder, std::string program, std::uint32_t processId,
                   LogLimits limits = {});

    // Writes one line into the file of now's day. The first line of a day
    // removes the files of days past the kept ones; past the day's size limit
    // one last line says so and the rest of the day is dropped.
    void write(const LocalTime& now, std::string_view event,
               std::initializer_list<LogField> fields);

    // The same, unless another thread is writing: for a crash report, whose
    // crashed thread may have stopped inside a write.
    void writeUnlessBusy(const LocalTime& now, std::string_view event,
                         std::initializer_list<LogField> fields);

    // The last `count` lines of the newest log file, for a crash report. It
    // takes no lock: the files are only read.
    std::vector<std::string> lastLines(std::size_t count);

    LogFolder& folder() { return *folder_; }

private:
    void prune(const LocalTime& today);
    void writeLocked(const LocalTime& now, std::string_view event,
                     std::initializer_list<LogField> fields);

    std::mutex lock_;
    std::unique_ptr<LogFolder> folder_;
    std::string program_;
    std::uint32_t processId_;
    LogLimits limits_;
    std::int64_t prunedDay_ = -1;
    std::int64_t fullDay_ = -1;  // the day whose last line was written
};

// The folder of the process's log: Local AppData "Zelk\Logs" on Windows,
// "$XDG_STATE_HOME/zelk/logs" (else "~/.local/state/zelk/logs") on Linux.
// Empty when there is no such place.
std::wstring diagnosticsLogFolder();
// The same as a user types it ("%LOCALAPPDATA%\Zelk\Logs").
std::wstring diagnosticsLogFolderForUsers();
std::unique_ptr<LogFolder> openLogFolder(const std::wstring& path);
std::uint32_t logProcessId();
// The system the program runs on, for the first line of a run
// ("Windows 10.0.19045 x64", "Linux 6.1.0-18-amd64 x86_64").
std::string platformDescription();

// The program's name in its lines ("Zelk.exe", "zelk-cli"); set once at the
// start, before the first event.
void setLogProgram(std::string_view program);

// One event into the process's log, at the local time of the call.
void logEvent(std::string_view event, std::initializer_list<LogField> fields = {});

// The process's log, made on first use; tests give it a folder of their own.
DiagnosticsLog& processLog();
void replaceProcessLog(std::unique_ptr<DiagnosticsLog> log);

}  // namespace zelk
