#pragma once

#include <cstdint>
#include <string>

#include "ui/app_state.h"

namespace zelk {

constexpr const wchar_t* kAppTitle = L"Зелк  —  Запись экрана";

// "%02lld:%02lld:%02lld" of hours (not limited to two digits), minutes, seconds.
std::wstring formatElapsed(std::int64_t seconds);

struct StateTextInputs {
    AppState state = AppState::Idle;
    bool gameWait = false;
    bool haveSavedRecording = false;
};
// The panel's state line, also used for the title and the tray tooltip.
std::wstring stateText(const StateTextInputs& inputs);

// "7,5 к/с" for 8, else the rate and " к/с".
std::wstring rateText(std::int32_t fps);
// "— МБ", "%.2f ГБ", "%.1f МБ" or "%llu КБ" in decimal units.
std::wstring sizeText(std::uint64_t bytes);

// The title while idle, and while starting or stopping.
std::wstring windowTitle(const StateTextInputs& inputs, std::int64_t seconds);
// The title once per second while recording.
std::wstring statisticsLine(std::int64_t seconds, std::int32_t encoder, std::int32_t fps,
                            std::uint64_t bytes);

// The text of the notice after a save: the duration and the file name, or
// the clipboard outcome when AutoCopy is on.
enum class CopyOutcome { NotAsked, Copied, Failed };
std::wstring savedNoticeText(std::int64_t seconds, const std::wstring& path, CopyOutcome copy);
// The notice text after a replay was saved: its file name, or the
// clipboard outcome.
std::wstring replayNoticeText(const std::wstring& path, CopyOutcome copy);
// The part of a path after its last separator ('\\' or '/').
std::wstring fileNameOf(const std::wstring& path);

constexpr const wchar_t* kSavedNoticeTitle = L"Запись сохранена";
constexpr const wchar_t* kReplaySavedTitle = L"Повтор сохранён";
constexpr const wchar_t* kReplayStoppedCaption = L"Зелк — Буфер остановлен";
constexpr const wchar_t* kUpdateCaption = L"Зелк 1.22 — обновления";

constexpr const wchar_t* kMessageCheckMonitorAndFolder =
    L"Проверьте выбранный экран и папку для сохранения.";
constexpr const wchar_t* kMessageCannotStart = L"Не удалось запустить запись.";
constexpr const wchar_t* kMessageWaitForExport = L"Дождитесь окончания подготовки MP4.";
constexpr const wchar_t* kMessageFolderUntilExit =
    L"Эта папка будет использоваться до выхода из программы.";
constexpr const wchar_t* kMessageOlderVersion =
    L"Сначала завершите прежнюю версию «Зелка» через значок возле часов. Выберите «Выйти», "
    L"затем снова откройте эту версию.";
constexpr const wchar_t* kMessageUpdateBlocked =
    L"Перед обновлением отключите буфер и дождитесь завершения экспорта.";
constexpr const wchar_t* kReplayQuestion =
    L"Хранить последние 60 секунд экрана и включённых источников звука в зашифрованных временных "
    L"файлах на диске? Они удаляются автоматически. Буфер работает и в фоне до отключения или "
    L"выхода.\n\nЛевый клик по индикатору сохраняет видео, правый выключает буфер.";
// Follows the message of a replay save that failed: the buffer still holds
// the minute, so the user can save it once the cause is gone.
constexpr const wchar_t* kHintReplayGoesOn =
    L"\n\nБуфер продолжает работать: исправьте причину и сохраните повтор ещё раз.";
constexpr const wchar_t* kFolderPickerTitle = L"Папка для записей";
constexpr const wchar_t* kShutdownBlockReason = L"Зелк сохраняет запись";

// "Установить «Зелк» 1.23?\n\n…": the update question.
std::wstring updateQuestion(const std::wstring& version);

// The tips of icon-only buttons (the quick panel's and the notice's close
// cross, the quick panel's folder buttons).
constexpr const wchar_t* kTipClose = L"Закрыть";
constexpr const wchar_t* kTipShowInFolder = L"Показать в папке";

}  // namespace zelk
