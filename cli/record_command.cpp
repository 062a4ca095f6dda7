/*
 * Runs one screen recording from the command line, from option parsing to exit code. recordCommand
 * turns the arguments into Settings, runs the Session on its own thread and blocks in
 * CommandLineSession::awaitEnd, which the session's posted notices wake. Stopping goes through
 * session.stopRequested, set by a stop signal or by an elapsed --seconds limit; the session then
 * winds down and posts its end. Its message and path are read only after the thread is joined.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/clock.h"
#include "base/ticks.h"
#include "cli/capture_options.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/signals.h"
#include "cli/terminal_text.h"
#include "engine/outputs/recording_output.h"
#include "engine/session/recording_loop.h"
#include "engine/session/session.h"
#include "engine/session/session_platform.h"
#include "engine/session/settings.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kMessageThreadFailed = L"Не удалось запустить запись.";
constexpr const wchar_t* kMessageStoppedBeforeStart = L"Запись остановлена до первого кадра.";
// The session words its hint for the main window's menu; here the same
// choice is an option.
constexpr const wchar_t* kHintAviOption = L"\n\nЗапасной режим AVI: zelk-cli record --quality 3.";

std::wstring forCommandLine(std::wstring message) {
    const std::wstring_view menuHint = kHintAvi;
    // A message without the menu hint comes back unchanged; otherwise its first occurrence is
    // replaced.
    const std::size_t at = message.find(menuHint);
    if (at != std::wstring::npos) {
        message.replace(at, menuHint.size(), kHintAviOption);
    }
    return message;
}

struct RecordOptions {
    CaptureOptions capture;
    std::optional<double> seconds;
    int quality = 0;
    bool adaptive = true;
    bool statistics = false;
    bool hardware = false;
    std::wstring ffmpeg;
};

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, RecordOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        std::wstring reason;
        // A true result with a reason means the option was recognised but its value was bad, so
        // parsing ends; true without one moves on to the next argument.
        if (takeCaptureOption(args, i, options.capture, reason)) {
            if (!reason.empty()) {
                return reason;
            }
            continue;
        }
        if (takeFlag(arg, L"--adaptive", L"--no-adaptive", options.adaptive) ||
            takeFlag(arg, L"--stats", nullptr, options.statistics) ||
            takeFlag(arg, L"--hardware", nullptr, options.hardware)) {
            continue;
        }
        double number = 0;
        if (arg == L"--seconds") {
            // hasValue is tested first, so ++i never steps past the last argument. Writing
            // !(number > 0) also turns away NaN, and the cap of 1e7 seconds keeps the later
            // conversion in range: in nanoseconds it is 1e16, below the 9.2e18 a signed 64-bit
            // count holds.
            if (!hasValue || !parseNumber(args[++i], number) || !(number > 0) || number > 1e7) {
                return L"После --seconds нужна длительность записи в секундах, больше нуля.";
            }
            options.seconds = number;
        } else if (arg == L"--ffmpeg") {
            if (!hasValue || args[i + 1].empty()) {
                return L"После --ffmpeg нужен путь к программе ffmpeg.";
            }
            options.ffmpeg = args[++i];
        } else if (arg == L"--quality") {
            if (!hasValue || !parseNumber(args[++i], number) ||
                number != static_cast<int>(number) || number < 0 || number > 3) {
                return L"После --quality нужно качество 0, 1, 2 или 3.";
            }
            options.quality = static_cast<int>(number);
        } else {
            return L"Неизвестный параметр команды record: " + quotedForTerminal(arg);
        }
    }
    return {};
}

// The session's platform as the GUI has it, except that the two notices to
// the main window come here: the first frame starts the --seconds count and
// the end of the thread ends the wait.
class CommandLineSession final : public SessionPlatform {
public:
    SessionPlatform& real = defaultSessionPlatform();

    HResult initializeApartment() override { return real.initializeApartment(); }
    void uninitializeApartment() override { real.uninitializeApartment(); }
    void deleteFile(const std::wstring& path) override { real.deleteFile(path); }
    // The state changes under the lock because awaitEnd reads it from another thread. Other
    // messages change nothing: the waiter wakes, finds its predicate false and sleeps on.
    void post(WindowHandle, AppMessage message) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (message == kMessageRecordingStarted) {
                started_ = std::chrono::steady_clock::now();
            } else if (message == kMessageSessionEnded) {
                ended_ = true;
            }
        }
        changed_.notify_all();
    }

    // Waits until the session ends, asking it to stop once `limit` has
    // passed since its first frame (no limit: only the end). One wake-up for
    // each notice, none in between.
    void awaitEnd(std::optional<std::chrono::steady_clock::duration> limit, Session& session) {
        std::unique_lock<std::mutex> guard(lock_);
        while (!ended_) {
            // The deadline is unknown until the first frame, so with a limit this waits for either
            // notice and loops: an end before any frame leaves by the while condition, a start
            // goes on to the timed wait.
            if (!limit || !started_) {
                changed_.wait(guard, [this] { return ended_ || started_; });
                if (!limit) {
                    changed_.wait(guard, [this] { return ended_; });
                }
                continue;
            }
            // wait_until returns the predicate, so false means the deadline passed with the
            // session still running. With a first frame at 100 s and a limit of 5 s the stop is
            // asked for at 105 s. stopRequested is only a request, hence the second wait for the
            // end notice.
            if (!changed_.wait_until(guard, *started_ + *limit, [this] { return ended_; })) {
                session.stopRequested = true;
                changed_.wait(guard, [this] { return ended_; });
            }
        }
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    bool ended_ = false;
};

std::wstring milliseconds(std::int64_t ticks) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f", static_cast<double>(ticks) / kTicksPerMillisecond);
    return text;
}

// One line of the loop's pacing counters, for --stats.
std::wstring statisticsLine(const LoopStatistics& s) {
    return L"статистика: кадры=" + std::to_wstring(s.captures + 1) + L" периоды=" +
           std::to_wstring(s.periods) + L" пропущено=" + std::to_wstring(s.droppedPeriods) +
           L" опоздание_p50_мс=" + milliseconds(s.latenessPercentile(0.5)) + L" опоздание_p99_мс=" +
           milliseconds(s.latenessPercentile(0.99)) + L" опоздание_макс_мс=" +
           milliseconds(s.maxLateness) + L" паузы=" + std::to_wstring(s.sleeps) +
           L" полчастоты_окна=" + std::to_wstring(s.halfRateWindows);
}

}  // namespace

int recordCommand(const std::vector<std::wstring>& args) {
    RecordOptions options;
    const std::wstring reason = parseOptions(args, options);
    if (!reason.empty()) {
        return usageError(reason);
    }
    CaptureTarget target;
    if (const std::optional<int> failed = resolveCaptureTarget(options.capture, target)) {
        return *failed;
    }

    Settings settings;
    applyQualityPreset(settings, options.quality, options.capture.eco, options.capture.gdi);
    // Runs after the preset, so where both write the same setting the capture option wins.
    applyCaptureOptions(options.capture, target, settings);
    settings.adaptive = options.adaptive;
    // Hardware H.264 with an ffmpeg is the NVENC pipe; without one the media
    // framework is asked for a hardware encoder.
    settings.hardware = options.hardware;
    settings.ffmpegPath = options.ffmpeg;

    Session session;
    CommandLineSession notices;
    session.platform = &notices;
    session.reset(settings, nullptr);
    // The handler is given a flag inside session, so both ways out below remove it before session
    // goes out of scope.
    installStopSignals(session.stopRequested);
    std::thread thread;
    try {
        // The thread gets its own copy of settings but refers to session, which must therefore
        // stay alive until the join.
        thread = std::thread([&session, settings] { session.run(settings); });
    } catch (const std::system_error&) {
        removeStopSignals();
        printErr(kMessageThreadFailed);
        return kExitFailed;
    }
    // Stays empty without --seconds; awaitEnd then sets no deadline and waits for the session's
    // end alone.
    std::optional<std::chrono::steady_clock::duration> limit;
    if (options.seconds) {
        limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(*options.seconds));
    }
    notices.awaitEnd(limit, session);
    // The end notice can arrive while the thread is still running, so message and path are read
    // only once it has finished.
    thread.join();
    removeStopSignals();

    if (!session.message.empty()) {
        printErr(forCommandLine(session.message));
        // Ended early, but the file is saved: its path as for any recording.
        if (!session.path.empty()) {
            printOut(session.path);
        }
        return kExitFailed;
    }
    if (session.path.empty()) {
        printErr(kMessageStoppedBeforeStart);
        return kExitFailed;
    }
    if (options.statistics) {
        // Reached only after a successful recording, and sent to printErr so that printOut carries
        // nothing but the path.
        printErr(statisticsLine(lastLoopStatistics()));
    }
    printOut(quotedForTerminal(session.path));
    return kExitOk;
}

}  // namespace zelk::cli
