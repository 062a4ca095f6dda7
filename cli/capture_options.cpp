/*
 * Turns the capture arguments shared by several commands into settings, in three steps that must
 * run in this order. takeCaptureOption collects arguments into CaptureOptions without looking at
 * the machine, resolveCaptureTarget then checks them against the real monitors and the disk, and
 * applyCaptureOptions copies both results into Settings. The last step leaves out eco and gdi.
 */
#include "cli/capture_options.h"

#include <cwchar>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recordings_folder.h"
#include "engine/capture/monitors.h"

namespace zelk::cli {

namespace {

// Has no full stop, because noMonitorMessage ends the sentence, with or without a reason.
constexpr const wchar_t* kMessageNoMonitor = L"Не найден ни один экран для записи";
constexpr const wchar_t* kMessageNoFolder =
    L"Не удалось определить папку для записей. Укажите её параметром --folder.";

std::wstring noMonitorMessage() {
    const std::wstring reason = missingMonitorsReason();
    return kMessageNoMonitor + (reason.empty() ? L"." : L": " + reason + L".");
}

}  // namespace

bool takeFlag(const std::wstring& arg, const wchar_t* on, const wchar_t* off, bool& field) {
    if (arg == on) {
        field = true;
        return true;
    }
    // A null off must be tested first: comparing a wstring with a null pointer is undefined.
    if (off && arg == off) {
        field = false;
        return true;
    }
    return false;
}

bool parseNumber(const std::wstring& text, double& value) {
    // On empty text wcstod leaves end at the start, which is also the end of the text, so it would
    // pass as 0.
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    value = std::wcstod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// True means the argument was recognised, not that its value was good, so the caller has to look
// at reason as well.
bool takeCaptureOption(const std::vector<std::wstring>& args, std::size_t& i,
                       CaptureOptions& options, std::wstring& reason) {
    const std::wstring& arg = args[i];
    if (takeFlag(arg, L"--eco", nullptr, options.eco) ||
        takeFlag(arg, L"--sound", L"--no-sound", options.sound) ||
        takeFlag(arg, L"--mic", L"--no-mic", options.mic) ||
        takeFlag(arg, L"--cursor", L"--no-cursor", options.cursor) ||
        takeFlag(arg, L"--mask", nullptr, options.mask) ||
        takeFlag(arg, L"--gdi", nullptr, options.gdi)) {
        return true;
    }
    const bool hasValue = i + 1 < args.size();
    if (arg == L"--folder") {
        if (!hasValue || args[i + 1].empty()) {
            reason = L"После --folder нужна папка для записей.";
        } else {
            options.folder = args[++i];
        }
        return true;
    }
    if (arg == L"--monitor") {
        const std::wstring* text = hasValue ? &args[++i] : nullptr;
        wchar_t* end = nullptr;
        // Without a value, end stays null and -1 stands in; the !text test below comes before end
        // is compared. "2x" stops end at the x and is refused, and an overflowing number comes
        // back as LONG_MAX, which the upper bound catches.
        const long number = text ? std::wcstol(text->c_str(), &end, 10) : -1;
        if (!text || text->empty() || end != text->c_str() + text->size() || number < 0 ||
            number > 64) {
            reason = L"После --monitor нужен номер экрана: 0 — основной.";
        } else {
            options.monitor = static_cast<std::size_t>(number);
        }
        return true;
    }
    return false;
}

std::optional<int> resolveCaptureTarget(const CaptureOptions& options, CaptureTarget& target) {
    if (const std::wstring failure = preparePlatform(); !failure.empty()) {
        printErr(failure);
        return kExitFailed;
    }
    const std::vector<MonitorInfo> monitors = listMonitors();
    if (monitors.empty()) {
        printErr(noMonitorMessage());
        return kExitFailed;
    }
    // Numbers start at 0, so with two monitors 2 is already refused. The folder is created only
    // after this check, so a wrong number leaves no new folder behind.
    if (options.monitor >= monitors.size()) {
        return usageError(L"Нет экрана с номером " + std::to_wstring(options.monitor) +
                          L": экранов " + std::to_wstring(monitors.size()) + L", номера с 0.");
    }
    target.monitorRect = monitors[options.monitor].rect;
    target.folder = options.folder.empty() ? defaultRecordingsFolder() : options.folder;
    if (target.folder.empty()) {
        printErr(kMessageNoFolder);
        return kExitFailed;
    }
    if (!ensureFolder(target.folder)) {
        printErr(L"Не удаётся создать папку для записей «" + target.folder +
                 L"». Выберите другую папку.");
        return kExitFailed;
    }
    return std::nullopt;
}

void applyCaptureOptions(const CaptureOptions& options, const CaptureTarget& target,
                         Settings& settings) {
    settings.sound = options.sound;
    settings.mic = options.mic;
    settings.cursor = options.cursor;
    settings.mask = options.mask;
    settings.monitorRect = target.monitorRect;
    settings.saveFolder = target.folder;
}

}  // namespace zelk::cli
