/*
 * Joins a version number with fixed Russian text, once for the tray balloon and once for the Yes /
 * No question before installing.
 */
#include "updates/messages.h"

namespace updates {

std::wstring balloonText(const std::wstring& version) {
    return L"Версия " + version + L". Откройте «Зелк» и нажмите «Обновить».";
}

std::wstring installQuestion(const std::wstring& version) {
    return L"Установить «Зелк» " + version +
           L"?\n\nПрограмма скачает обновление, проверит его подпись и перезапустится. Записи и "
           L"настройки сохранятся.";
}

}  // namespace updates
