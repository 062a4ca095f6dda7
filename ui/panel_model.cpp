#include "ui/panel_model.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "settings/app_settings.h"
#include "ui/controller_texts.h"

namespace zelk {

int scaled(double value, float scale) {
    return static_cast<int>(std::lround(value * static_cast<double>(scale)));
}

float computeUiScale(int dpiX, int workWidth, int workHeight) {
    const float dpi = static_cast<float>(dpiX) / 96.0f;
    const float byHeight = static_cast<float>(workHeight - 80) / kPanelHeight;
    const float byWidth = static_cast<float>(workWidth - 32) / kPanelWidth;
    return std::min({dpi, byHeight, byWidth});
}

const std::vector<ButtonPlace>& panelButtons() {
    static const std::vector<ButtonPlace> buttons = {
        {1, 30, 137, 406, 40},   {2, 30, 181, 406, 40},   {3, 30, 225, 406, 40},
        {4, 30, 269, 406, 40},   {5, 30, 313, 406, 40},   {6, 30, 357, 406, 40},
        {7, 30, 420, 310, 36},   {8, 341, 420, 96, 36},   {9, 20, 474, 207, 48},
        {10, 239, 474, 207, 48}, {11, 20, 534, 268, 46},  {12, 298, 534, 148, 46},
        {13, 398, 534, 48, 46},  {16, 20, 605, 132, 34},  {17, 161, 605, 144, 34},
        {18, 314, 605, 132, 34}, {14, 344, 647, 102, 28}, {19, 20, 647, 210, 28},
        {15, 230, 647, 110, 28},
    };
    return buttons;
}

std::vector<MonitorEntry> monitorEntries(const std::vector<MonitorInfo>& monitors) {
    std::vector<MonitorEntry> entries;
    for (const MonitorInfo& monitor : monitors) {
        MonitorEntry entry;
        entry.rect = monitor.rect;
        entry.deviceName = monitor.deviceName;
        entry.label =
            std::to_wstring(monitor.rect.width()) + L" × " + std::to_wstring(monitor.rect.height());
        if (monitor.primary) {
            entry.label = L"Основной  ·  " + entry.label;
            entries.insert(entries.begin(), std::move(entry));
        } else {
            entries.push_back(std::move(entry));
        }
    }
    if (entries.size() >= 2) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].label = L"Экран " + std::to_wstring(i + 1) + L"  ·  " + entries[i].label;
        }
    }
    return entries;
}

std::size_t findMonitor(const std::vector<MonitorEntry>& entries, const std::wstring& deviceName,
                        bool& found) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].deviceName == deviceName) {
            found = true;
            return i;
        }
    }
    found = false;
    return 0;
}

std::wstring panelButtonLabel(const PanelView& v, int id) {
    const bool idle = v.state == AppState::Idle;
    switch (id) {
        case 1:
            return L"Экран";
        case 2:
            return L"Качество";
        case 3:
            return L"Звук компьютера";
        case 4:
            return L"Микрофон";
        case 5:
            return L"Показывать курсор";
        case 6:
            return L"Автозапуск с Windows";
        case 7:
            return L"Открыть папку";
        case 8:
            return L"Изменить";
        case 9:
            return L"Старт";
        case 10:
            return L"Стоп";
        case 11:
            switch (v.state) {
                case AppState::Idle:
                    return L"Начать запись";
                case AppState::Starting:
                    return L"Отменить";
                case AppState::Recording:
                    return L"Остановить запись";
                case AppState::Stopping:
                    return L"Сохранение…";
            }
            return {};
        case 12:
            if (v.gameWait) {
                return v.autoRecord ? L"Выкл. авто" : L"Отменить";
            }
            return L"Записать игру";
        case 13:
            return L"Открыть видео";
        case 14:
            return idle ? L"Выйти" : L"Сохранить и выйти";
        case 15:
            if (v.updateJobRuns) {
                return v.updateDownloading ? L"Загрузка…" : L"Проверяю…";
            }
            return v.updateAvailable ? L"Обновить" : L"Обновления";
        case 16:
            return L"Галерея";
        case 17:
            return v.replayRuns ? L"Выкл. буфер" : L"Буфер 60 с";
        case 18:
            return L"Настройки";
        case 19:
            return v.quickKeyLabel.empty() ? L"Открыть панель  ·  Клавиши заняты"
                                           : L"Быстрая панель    " + v.quickKeyLabel;
        default:
            return {};
    }
}

std::wstring panelButtonValue(const PanelView& v, int id) {
    switch (id) {
        case 1:
            return v.monitorLabel.empty() ? L"Нет экрана" : v.monitorLabel;
        case 2:
            return qualityValueText(v.quality, v.eco);
        case 3:
        case 4:
        case 5:
        case 6:
            return panelSwitchOn(v, id) ? L"Вкл." : L"Выкл.";
        case 7:
            return v.recordingsFolder;
        case 9:
            return v.keyCapture == 9 ? L"Нажмите…" : v.startKeyName;
        case 10:
            return v.keyCapture == 10 ? L"Нажмите…" : v.stopKeyName;
        default:
            return {};
    }
}

bool panelSwitchOn(const PanelView& v, int id) {
    const bool live = v.state == AppState::Recording;
    switch (id) {
        case 3:
            return v.sound && !(live && v.soundMuted);
        case 4:
            return v.mic && !(live && v.micMuted);
        case 5:
            return v.cursor;
        case 6:
            return v.autostart;
        default:
            return false;
    }
}

std::wstring panelButtonText(const PanelView& v, int id) {
    std::wstring text = panelButtonLabel(v, id);
    const std::wstring value = panelButtonValue(v, id);
    if (!value.empty()) {
        text += L" " + value;
    }
    return text;
}

bool panelButtonEnabled(const PanelView& v, int id) {
    bool enabled = false;
    if (v.gameWait) {
        enabled = id == 12 || id == 14;
    } else if (id == 15) {
        return v.state == AppState::Idle && !v.updateJobRuns && !v.exiting;
    } else if (id == 14 || id == 19) {
        return !v.exiting;
    } else if (id == 11) {
        return v.state != AppState::Stopping;
    } else {
        enabled = v.state == AppState::Idle;
    }
    if (v.replayRuns) {
        if (id == 1 || id == 3 || id == 4 || id == 5 || id == 8) {
            return false;
        }
        if (id == 17) {
            return true;
        }
    }
    return enabled;
}

RecordRow recordRow(const PanelView& v) {
    const bool idle = v.state == AppState::Idle;
    const bool last = idle && v.haveSavedRecording;
    RecordRow row;
    row.showOpenVideo = last;
    row.showGame = idle;
    row.game = {12, last ? 240 : 298, 534, 148, 46};
    row.record = {11, 20, 534, 368 + (last ? 0 : 58) - (idle ? 158 : 0), 46};
    if (!idle) {
        row.record.width = 426;
    }
    return row;
}

HintLine hintLine(const PanelView& v) {
    HintLine hint;
    hint.accent = v.keyCapture != 0;
    if (v.gameWait) {
        hint.text = v.autoRecord ? L"Автозапись при каждом возврате в выбранное окно"
                                 : L"Перейдите в выбранное окно в течение 30 секунд";
    } else if (v.exportRuns) {
        hint.text = L"Подготовка MP4 для Telegram…";
    } else if (v.state == AppState::Idle) {
        const bool bothRegistered = v.startRegistered && v.stopRegistered;
        if (!v.keyCaptureHint.empty()) {
            hint.text = v.keyCaptureHint;
        } else if (v.keyCapture != 0) {
            hint.text = L"Нажмите клавишу или сочетание. Esc — отмена";
        } else if (bothRegistered) {
            hint.text = v.keysEqual ? L"Старт и стоп одной клавишей  ·  " + v.startKeyName +
                                          L"  ·  Нажмите поле для замены"
                                    : L"Чтобы изменить клавишу, нажмите «Старт» или «Стоп»";
        } else {
            hint.text = v.fallbackRegistered ? L"Клавиша занята. Старт и стоп — Ctrl + Shift + F9"
                                             : L"Клавиша занята. Нажмите на неё, чтобы изменить";
        }
        if (v.gameShortcuts && v.exclusiveGameKey && v.keyCapture == 0 &&
            v.keyCaptureHint.empty() && bothRegistered) {
            hint.text = L"В игре клавиша закреплена за записью  ·  Нажмите поле для замены";
        }
    } else if (v.state == AppState::Recording && v.recordingGame) {
        hint.text = L"При переходе в другое окно запись сохранится";
    } else if (v.state == AppState::Stopping) {
        hint.text = L"Дождитесь сохранения файла";
    } else if (v.state == AppState::Starting) {
        hint.text = L"Подключение устройств…";
    } else {
        hint.text = v.stopRegistered ? L"Остановка записи   ·   " + v.stopKeyName
                                     : L"Нажмите «Стоп» на панели записи";
    }
    return hint;
}

KeyChip keyChip(int fieldWidth, const std::wstring& value) {
    const int length = static_cast<int>(utf16Length(value));
    const int c = std::max(8 * length + 23, 49);
    KeyChip chip{};
    if (c < fieldWidth - 74) {
        chip.x = fieldWidth - c - 10;
        chip.width = c;
    } else {
        chip.x = 64;
        chip.width = fieldWidth - 74;
    }
    chip.textSize = length >= 15 ? 11.0f : 13.0f;
    return chip;
}

int switchKnobX(int width, bool on, float progress) {
    const float p = on ? progress : 1.0f - progress;
    return width - 54 + static_cast<int>(20.0f * p);
}

}  // namespace zelk
