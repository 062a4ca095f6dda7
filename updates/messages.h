#pragma once

#include <string>

namespace updates {

// The running version, as the manifest and the installed file names spell it.
constexpr const wchar_t* kRunningVersion = L"1.22.0";

constexpr const wchar_t* kMessageServerUnavailable =
    L"Сервер обновлений недоступен. Проверьте подключение и повторите позже.";
constexpr const wchar_t* kMessageBadSignature =
    L"Не удалось подтвердить подпись обновления. Файл не установлен.";
constexpr const wchar_t* kMessageUpToDate = L"Установлена последняя версия «Зелка» 1.22.0.";
constexpr const wchar_t* kMessageNotNewer = L"Эта версия уже установлена или устарела.";
constexpr const wchar_t* kMessageContentMismatch =
    L"Содержимое обновления не совпадает с подписанными данными. Файл не установлен.";
constexpr const wchar_t* kMessagePathTooLong = L"Слишком длинный путь к программе.";
constexpr const wchar_t* kMessageCannotReplace =
    L"Не удалось заменить файл. Проверьте доступ к папке программы и свободное место. Старую "
    L"версию можно использовать дальше.";
constexpr const wchar_t* kMessageNeedNtfs =
    L"Сохраните «Зелк» в доступной вам папке на диске NTFS и повторите обновление.";
constexpr const wchar_t* kMessageStartFailed =
    L"Windows не смогла запустить обновление. Сохранена прежняя версия.";
// An install that starts nothing (zelk-cli update install): the swap's
// own failure, not a start, is what the old version came back for.
constexpr const wchar_t* kMessageInstalledFileDiffers =
    L"Установленный файл не совпал с загруженным при проверке. Сохранена прежняя версия.";
constexpr const wchar_t* kMessageRollbackFailed =
    L"Не удалось вернуть предыдущую версию. Закройте «Зелк» и восстановите файл из копии\n";
constexpr const wchar_t* kMessageInstallError = L"Ошибка установки обновления.";
constexpr const wchar_t* kMessageStopBufferFirst =
    L"Перед обновлением отключите буфер и дождитесь завершения экспорта.";

// Captions of the update boxes and of the box about the replay buffer.
constexpr const wchar_t* kUpdateCaption = L"Зелк 1.22 — обновления";
constexpr const wchar_t* kMainCaption = L"Зелк  —  Запись экрана";

constexpr const wchar_t* kBalloonTitle = L"Доступно обновление «Зелка»";

// "Версия 1.23.0. Откройте «Зелк» и нажмите «Обновить»."
std::wstring balloonText(const std::wstring& version);

// The Yes / No question before a download.
std::wstring installQuestion(const std::wstring& version);

}  // namespace updates
