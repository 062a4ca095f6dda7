#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recordings_folder.h"
#include "cli/signals.h"
#include "engine/clock.h"
#include "engine/monitors.h"
#include "engine/recording_loop.h"
#include "engine/recording_output.h"
#include "engine/session.h"
#include "engine/session_platform.h"
#include "engine/settings.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kMessageNoMonitor = L"Не найден ни один экран для записи.";
constexpr const wchar_t* kMessageNoFolder =
    L"Не удалось определить папку для записей. Укажите её параметром --folder.";
constexpr const wchar_t* kMessageThreadFailed = L"Не удалось запустить запись.";
constexpr const wchar_t* kMessageStoppedBeforeStart = L"Запись остановлена до первого кадра.";

struct RecordOptions {
    std::optional<double> seconds;
    std::wstring folder;
    int quality = 0;
    bool eco = false;
    bool adaptive = true;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    bool mask = false;
    std::size_t monitor = 0;
    bool gdi = false;
    bool statistics = false;
    bool hardware = false;
    std::wstring ffmpeg;
};

bool parseNumber(const std::wstring& text, double& value) {
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    value = std::wcstod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, RecordOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        auto flag = [&](const wchar_t* on, const wchar_t* off, bool& field) {
            if (arg == on) {
                field = true;
                return true;
            }
            if (off && arg == off) {
                field = false;
                return true;
            }
            return false;
        };
        if (flag(L"--eco", nullptr, options.eco) ||
            flag(L"--adaptive", L"--no-adaptive", options.adaptive) ||
            flag(L"--sound", L"--no-sound", options.sound) ||
            flag(L"--mic", L"--no-mic", options.mic) ||
            flag(L"--cursor", L"--no-cursor", options.cursor) ||
            flag(L"--mask", nullptr, options.mask) || flag(L"--gdi", nullptr, options.gdi) ||
            flag(L"--stats", nullptr, options.statistics) ||
            flag(L"--hardware", nullptr, options.hardware)) {
            continue;
        }
        double number = 0;
        if (arg == L"--seconds") {
            if (!hasValue || !parseNumber(args[++i], number) || !(number > 0) || number > 1e7) {
                return L"После --seconds нужна длительность записи в секундах, больше нуля.";
            }
            options.seconds = number;
        } else if (arg == L"--folder") {
            if (!hasValue || args[i + 1].empty()) {
                return L"После --folder нужна папка для записей.";
            }
            options.folder = args[++i];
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
        } else if (arg == L"--monitor") {
            if (!hasValue || !parseNumber(args[++i], number) ||
                number != static_cast<double>(static_cast<long>(number)) || number < 0 ||
                number > 64) {
                return L"После --monitor нужен номер экрана: 0 — основной.";
            }
            options.monitor = static_cast<std::size_t>(number);
        } else {
            return L"Неизвестный параметр команды record: " + arg;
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
    std::atomic<std::int64_t> startedAt{-1};
    std::atomic<bool> ended{false};

    HResult initializeApartment() override { return real.initializeApartment(); }
    void uninitializeApartment() override { real.uninitializeApartment(); }
    void shutdownMediaFoundation() override { real.shutdownMediaFoundation(); }
    void deleteFile(const std::wstring& path) override { real.deleteFile(path); }
    void post(WindowHandle, AppMessage message) override {
        if (message == AppMessage::RecordingStarted) {
            startedAt = clockNow();
        } else if (message == AppMessage::SessionEnded) {
            ended = true;
        }
    }
};

std::wstring milliseconds(std::int64_t ticks) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f", static_cast<double>(ticks) / 10'000.0);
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
    const std::vector<MonitorInfo> monitors = listMonitors();
    if (monitors.empty()) {
        printErr(kMessageNoMonitor);
        return kExitFailed;
    }
    if (options.monitor >= monitors.size()) {
        return usageError(L"Нет экрана с номером " + std::to_wstring(options.monitor) +
                          L": экранов " + std::to_wstring(monitors.size()) + L", номера с 0.");
    }
    std::wstring folder = options.folder.empty() ? defaultRecordingsFolder() : options.folder;
    if (folder.empty()) {
        printErr(kMessageNoFolder);
        return kExitFailed;
    }
    if (!ensureFolder(folder)) {
        printErr(L"Не удаётся создать папку для записей «" + folder + L"». Выберите другую папку.");
        return kExitFailed;
    }

    Settings settings;
    applyQualityPreset(settings, options.quality, options.eco, options.gdi);
    settings.adaptive = options.adaptive;
    settings.sound = options.sound;
    settings.mic = options.mic;
    settings.cursor = options.cursor;
    settings.mask = options.mask;
    // Hardware H.264 with an ffmpeg is the NVENC pipe; without one the media
    // framework is asked for a hardware encoder.
    settings.hardware = options.hardware;
    settings.ffmpegPath = options.ffmpeg;
    settings.monitorRect = monitors[options.monitor].rect;
    settings.saveFolder = folder;

    Session session;
    CommandLineSession notices;
    session.platform = &notices;
    session.reset(settings, nullptr);
    installStopSignals(session.stopRequested);
    std::thread thread;
    try {
        thread = std::thread([&session, settings] { session.run(settings); });
    } catch (const std::system_error&) {
        removeStopSignals();
        printErr(kMessageThreadFailed);
        return kExitFailed;
    }
    const std::int64_t limit =
        options.seconds ? static_cast<std::int64_t>(*options.seconds * 10'000'000.0 + 0.5) : -1;
    while (!notices.ended) {
        const std::int64_t started = notices.startedAt;
        if (limit >= 0 && started >= 0 && clockNow() - started >= limit) {
            session.stopRequested = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
    removeStopSignals();

    if (!session.message.empty()) {
        printErr(session.message);
        return kExitFailed;
    }
    if (session.path.empty()) {
        printErr(kMessageStoppedBeforeStart);
        return kExitFailed;
    }
    if (options.statistics) {
        printErr(statisticsLine(lastLoopStatistics()));
    }
    printOut(session.path);
    return kExitOk;
}

}  // namespace zelk::cli
