/*
 * Builds the Russian texts of the title, the state line and the notices from plain values, without
 * touching windows or files. Longer texts are put together from shorter ones: the title joins the
 * state text and the elapsed time, the statistics line adds encoder, rate and size, and the
 * notices reuse the file name.
 */
#include "ui/controller_texts.h"

#include <cwchar>

#include "base/encoder_kind.h"

namespace zelk {

std::wstring formatElapsed(std::int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    wchar_t text[48];
    // Only minutes and seconds wrap at 60: 3725 gives 01:02:05 and 360000 gives 100:00:00.
    std::swprintf(text, 48, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::wstring stateText(const StateTextInputs& inputs) {
    switch (inputs.state) {
        case AppState::Starting:
            return L"Подготовка…";
        case AppState::Recording:
            return L"Идёт запись";
        case AppState::Stopping:
            return L"Сохранение…";
        case AppState::Idle:
            break;
    }
    // Reached only when idle, so the text of an active recording wins over the wait for a game,
    // and the wait wins over a saved recording.
    if (inputs.gameWait) {
        return L"Жду окно игры";
    }
    return inputs.haveSavedRecording ? L"Запись сохранена" : L"Готов к записи";
}

std::wstring rateText(std::int32_t fps) {
    if (fps == 8) {
        return L"7,5 к/с";
    }
    return std::to_wstring(fps) + L" к/с";
}

std::wstring sizeText(std::uint64_t bytes) {
    wchar_t text[48];
    if (bytes == 0) {
        return L"— МБ";
    }
    // Kilobytes are cut, larger units rounded: 99999 bytes show 99 КБ, 100000 show 0.1 МБ and
    // 999999999 still shows 1000.0 МБ.
    if (bytes > 999'999'999) {
        std::swprintf(text, 48, L"%.2f ГБ", static_cast<double>(bytes) / 1e9);
    } else if (bytes > 99'999) {
        std::swprintf(text, 48, L"%.1f МБ", static_cast<double>(bytes) / 1e6);
    } else {
        std::swprintf(text, 48, L"%llu КБ", static_cast<unsigned long long>(bytes / 1000));
    }
    return text;
}

std::wstring windowTitle(const StateTextInputs& inputs, std::int64_t seconds) {
    if (inputs.state == AppState::Idle) {
        return kAppTitle;
    }
    return stateText(inputs) + L"   " + formatElapsed(seconds) + L"  —  Зелк";
}

std::wstring statisticsLine(std::int64_t seconds, std::int32_t encoder, std::int32_t fps,
                            std::uint64_t bytes) {
    return L"●  " + formatElapsed(seconds) + L"  ·  " + encoderLabel(encoder) + L"  ·  " +
           rateText(fps) + L"  ·  " + sizeText(bytes) + L"  —  Зелк";
}

std::wstring fileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    // A path without a separator is its own name; one that ends in a separator gives an empty
    // name.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring savedNoticeText(std::int64_t seconds, const std::wstring& path, CopyOutcome copy) {
    switch (copy) {
        case CopyOutcome::Copied:
            return L"Файл скопирован  ·  Ctrl + V";
        case CopyOutcome::Failed:
            return L"Не удалось скопировать файл";
        case CopyOutcome::NotAsked:
            break;
    }
    return formatElapsed(seconds) + L"   ·   " + fileNameOf(path);
}

std::wstring replayNoticeText(const std::wstring& path, CopyOutcome copy) {
    // The 0 seconds never show: savedNoticeText uses the duration and the path only for NotAsked,
    // which is handled here before the call.
    return copy == CopyOutcome::NotAsked ? fileNameOf(path) : savedNoticeText(0, path, copy);
}

std::wstring updateQuestion(const std::wstring& version) {
    return L"Установить «Зелк» " + version +
           L"?\n\nПрограмма скачает обновление, проверит его подпись и перезапустится. Записи и "
           L"настройки сохранятся.";
}

}  // namespace zelk
