#include <atomic>
#include <chrono>
#include <cwchar>
#include <string>
#include <system_error>
#include <thread>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recordings_folder.h"
#include "cli/replay_input.h"
#include "cli/signals.h"
#include "engine/monitors.h"
#include "engine/settings.h"
#include "engine/text.h"
#include "replay/replay.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kMessageNoMonitor = L"Не найден ни один экран для записи.";
constexpr const wchar_t* kMessageNoFolder =
    L"Не удалось определить папку для записей. Укажите её параметром --folder.";
constexpr const wchar_t* kMessageThreadFailed = L"Не удалось запустить буфер повтора.";
constexpr int kPollMs = 20;

struct ReplayOptions {
    std::wstring folder;
    bool eco = false;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    bool mask = false;
    std::size_t monitor = 0;
    bool gdi = false;
};

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, ReplayOptions& options) {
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
            flag(L"--sound", L"--no-sound", options.sound) ||
            flag(L"--mic", L"--no-mic", options.mic) ||
            flag(L"--cursor", L"--no-cursor", options.cursor) ||
            flag(L"--mask", nullptr, options.mask) || flag(L"--gdi", nullptr, options.gdi)) {
            continue;
        }
        if (arg == L"--folder") {
            if (!hasValue || args[i + 1].empty()) {
                return L"После --folder нужна папка для записей.";
            }
            options.folder = args[++i];
        } else if (arg == L"--monitor") {
            const std::wstring* text = hasValue ? &args[++i] : nullptr;
            wchar_t* end = nullptr;
            const long number = text ? std::wcstol(text->c_str(), &end, 10) : -1;
            if (!text || text->empty() || end != text->c_str() + text->size() || number < 0 ||
                number > 64) {
                return L"После --monitor нужен номер экрана: 0 — основной.";
            }
            options.monitor = static_cast<std::size_t>(number);
        } else {
            return L"Неизвестный параметр команды replay: " + arg;
        }
    }
    return {};
}

// The line without its end (a console on Windows ends lines with "\r\n") and
// the spaces around it.
std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// The save requests of the command: lines "save" on standard input and
// SIGUSR1. They are handed to the buffer one at a time, each once the
// previous one has produced its file, so that none is lost.
class SaveQueue {
public:
    void takeLines(std::string& text, bool inputEnded) {
        std::size_t end;
        while ((end = text.find('\n')) != std::string::npos) {
            takeLine(text.substr(0, end));
            text.erase(0, end + 1);
        }
        if (inputEnded && !text.empty()) {
            takeLine(text);  // the last line may lack its line feed
            text.clear();
        }
    }
    void add() { ++wanted_; }

    // Hands one waiting request to the buffer when it can take one.
    void pass(Replay& replay, bool interrupted) {
        if (!inFlight_ && wanted_ > 0 && !interrupted && replay.requestSave()) {
            inFlight_ = true;
            --wanted_;
        }
    }
    void saved() { inFlight_ = false; }
    bool inFlight() const { return inFlight_; }
    bool waiting() const { return wanted_ > 0; }

private:
    void takeLine(const std::string& raw) {
        const std::string line = trimmed(raw);
        if (line == "save") {
            ++wanted_;
        } else if (!line.empty()) {
            printErr(L"Непонятная строка на входе: «" + fromUtf8(line) +
                     L"». Для сохранения повтора отправьте строку «save».");
        }
    }

    int wanted_ = 0;
    bool inFlight_ = false;
};

}  // namespace

int replayCommand(const std::vector<std::wstring>& args) {
    ReplayOptions options;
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
    const std::wstring folder = options.folder.empty() ? defaultRecordingsFolder() : options.folder;
    if (folder.empty()) {
        printErr(kMessageNoFolder);
        return kExitFailed;
    }
    if (!ensureFolder(folder)) {
        printErr(L"Не удаётся создать папку для записей «" + folder + L"». Выберите другую папку.");
        return kExitFailed;
    }

    Settings settings;
    settings.eco = options.eco;
    settings.monitorRect = monitors[options.monitor].rect;
    settings.saveFolder = folder;
    settings.sound = options.sound;
    settings.mic = options.mic;
    settings.cursor = options.cursor;
    settings.compatibleCapture = options.gdi;
    settings.mask = options.mask;

    Replay replay;
    replay.reset();
    std::atomic<bool> interrupted{false};
    std::atomic<bool> saveSignal{false};
    installStopSignals(interrupted);
    installSaveSignal(saveSignal);
    std::thread thread;
    try {
        thread = std::thread([&replay, settings] { replay.run(settings, nullptr); });
    } catch (const std::system_error&) {
        removeSaveSignal();
        removeStopSignals();
        printErr(kMessageThreadFailed);
        return kExitFailed;
    }

    {
        StandardInput input;
        SaveQueue saves;
        std::string text;
        bool inputOpen = true;
        while (!replay.replayEnded.load()) {
            if (inputOpen) {
                inputOpen = input.read(text, kPollMs);
                saves.takeLines(text, !inputOpen);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
            if (saveSignal.exchange(false)) {
                saves.add();
            }
            const std::wstring path = replay.takeSavedPath();
            if (!path.empty()) {
                printOut(path);
                saves.saved();
            }
            saves.pass(replay, interrupted.load());
            // The end of the input still completes the saves asked for
            // before it; a signal completes only the one under way.
            const bool finished = interrupted.load() || (!inputOpen && !saves.waiting());
            if (finished && !saves.inFlight()) {
                replay.replayStop = true;
            }
        }
    }
    thread.join();
    removeSaveSignal();
    removeStopSignals();

    const std::wstring last = replay.takeSavedPath();
    if (!last.empty()) {
        printOut(last);
    }
    if (!replay.replayError.empty()) {
        printErr(replay.replayError);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace zelk::cli
