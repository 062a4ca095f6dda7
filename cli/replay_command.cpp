#include <atomic>
#include <cstdint>
#include <optional>
#include <chrono>
#include <cwchar>
#include <string>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "cli/capture_options.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/replay_input.h"
#include "cli/signals.h"
#include "cli/terminal_text.h"
#include "engine/session/settings.h"
#include "replay/replay.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kMessageThreadFailed = L"Не удалось запустить буфер повтора.";
// Every event ends the command's wait at once (input, a signal, the buffer's
// result); this bounds it for the rest (a stop asked for while a save runs).
constexpr int kWaitMs = 250;

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, CaptureOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::wstring reason;
        if (!takeCaptureOption(args, i, options, reason)) {
            return L"Неизвестный параметр команды replay: " + quotedForTerminal(args[i]);
        }
        if (!reason.empty()) {
            return reason;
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

// A line of input is never longer than this; what follows is skipped.
constexpr std::size_t kMaxInputLine = 4'096;

// Text from the input as it may be shown on a terminal: control characters
// (which could move the cursor, change colours or the window title) become
// "?".
std::wstring printable(std::wstring text) {
    for (wchar_t& c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            c = L'?';
        }
    }
    return text;
}

// The stop and save signals for as long as the command runs, installed
// before anything else: a request that comes early must not end the process.
class CommandSignals {
public:
    CommandSignals() {
        installStopSignals(interrupted);
        installSaveSignal(saveSignal);
    }
    ~CommandSignals() {
        removeSaveSignal();
        removeStopSignals();
    }
    CommandSignals(const CommandSignals&) = delete;
    CommandSignals& operator=(const CommandSignals&) = delete;

    std::atomic<bool> interrupted{false};
    std::atomic<bool> saveSignal{false};
};

// The save requests of the command: lines "save" on standard input and
// SIGUSR1. They are handed to the buffer one at a time, each once the
// previous one has produced its file, so that none is lost.
class SaveQueue {
public:
    // Takes the complete lines of text and leaves the unfinished rest. A line
    // longer than kMaxInputLine is taken by its beginning and the rest of it
    // skipped up to its line feed, so that input without line feeds never
    // piles up.
    void takeLines(std::string& text, bool inputEnded) {
        std::size_t begin = 0;
        std::size_t end;
        while ((end = text.find('\n', begin)) != std::string::npos) {
            takePiece(text.substr(begin, end - begin));
            skipping_ = false;
            begin = end + 1;
        }
        text.erase(0, begin);
        if (text.size() > kMaxInputLine) {
            takePiece(text.substr(0, kMaxInputLine));
            skipping_ = true;
            text.clear();
        }
        if (inputEnded && !text.empty()) {
            takePiece(text);  // the last line may lack its line feed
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
    void takePiece(const std::string& raw) {
        if (skipping_) {
            return;  // the rest of a line that was too long
        }
        const std::string line = trimmed(raw.substr(0, kMaxInputLine));
        if (line == "save") {
            ++wanted_;
        } else if (!line.empty()) {
            printErr(L"Непонятная строка на входе: «" + printable(fromUtf8(line)) +
                     L"». Для сохранения повтора отправьте строку «save».");
        }
    }

    bool skipping_ = false;
    int wanted_ = 0;
    bool inFlight_ = false;
};

}  // namespace

int replayCommand(const std::vector<std::wstring>& args) {
    CommandSignals signals;
    std::atomic<bool>& interrupted = signals.interrupted;
    std::atomic<bool>& saveSignal = signals.saveSignal;
    CaptureOptions options;
    const std::wstring reason = parseOptions(args, options);
    if (!reason.empty()) {
        return usageError(reason);
    }
    CaptureTarget target;
    if (const std::optional<int> failed = resolveCaptureTarget(options, target)) {
        return *failed;
    }

    Settings settings;
    applyCaptureOptions(options, target, settings);
    settings.eco = options.eco;
    settings.compatibleCapture = options.gdi;

    Replay replay;
    replay.reset();
    // The input is watched together with the buffer: a saved path (or a
    // failed save) ends the wait at once and is printed as soon as it is known.
    StandardInput input;
    replay.onResult = [&input] { input.wake(); };
    std::thread thread;
    try {
        thread = std::thread([&replay, settings] { replay.run(settings, nullptr); });
    } catch (const std::system_error&) {
        printErr(kMessageThreadFailed);
        return kExitFailed;
    }

    bool savesFailed = false;
    {
        SaveQueue saves;
        std::string text;
        bool inputOpen = true;
        while (!replay.replayEnded.load()) {
            const bool wasOpen = inputOpen;
            inputOpen = input.read(text, kWaitMs) && wasOpen;
            if (wasOpen) {
                saves.takeLines(text, !inputOpen);
            }
            if (saveSignal.exchange(false)) {
                saves.add();
            }
            const std::wstring path = replay.takeSavedPath();
            if (!path.empty()) {
                printOut(quotedForTerminal(path));
                saves.saved();
            }
            // A failed save is reported and the buffer goes on: the user can
            // free space and ask again.
            const std::wstring saveFailure = replay.takeSaveFailure();
            if (!saveFailure.empty()) {
                printErr(saveFailure);
                saves.saved();
                savesFailed = true;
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

    const std::wstring last = replay.takeSavedPath();
    if (!last.empty()) {
        printOut(quotedForTerminal(last));
    }
    const std::wstring lastFailure = replay.takeSaveFailure();
    if (!lastFailure.empty()) {
        printErr(lastFailure);
        savesFailed = true;
    }
    if (!replay.replayError.empty()) {
        printErr(replay.replayError);
        return kExitFailed;
    }
    // Not every save asked for produced its file.
    return savesFailed ? kExitFailed : kExitOk;
}

}  // namespace zelk::cli
