/*
 * Computes what the panel shows from plain data, without drawing or touching windows: geometry,
 * button texts, enabled states and the hint line. PanelView is the common input; the functions
 * read it afresh on each call and keep nothing, so the view has to be up to date before they are
 * asked. Monitor lists go from monitorEntries to the menu, and menuMonitorChoice maps a choice
 * back to the current list. Button places are in logical units, which scaled turns into pixels.
 */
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
    // The smallest factor wins, after 80 pixels of height and 32 of width are set aside: at 144
    // dpi the scale is 1.5 unless the work area has room for less.
    return std::min({dpi, byHeight, byWidth});
}

Rect panelFrameAt(const Rect& suggested, int frameWidth, int frameHeight, const Rect& work) {
    // The right limit is applied first and the left one last, so a frame wider than the work area
    // keeps its left edge visible: in a work area from 0 to 1000 a 400 wide frame moves from 800
    // to 600, but a 1200 wide one starts at 0.
    const int left = std::max(work.left, std::min(suggested.left, work.right - frameWidth));
    const int top = std::max(work.top, std::min(suggested.top, work.bottom - frameHeight));
    return {left, top, left + frameWidth, top + frameHeight};
}

const std::vector<ButtonPlace>& panelButtons() {
    // Each entry is x, y, width and height. Record and Game stand here as for idle without a saved
    // recording; recordRow gives their places for the current state.
    static const std::vector<ButtonPlace> buttons = {
        {PanelButton::Monitor, 30, 137, 406, 40},    {PanelButton::Quality, 30, 181, 406, 40},
        {PanelButton::Sound, 30, 225, 406, 40},      {PanelButton::Microphone, 30, 269, 406, 40},
        {PanelButton::Cursor, 30, 313, 406, 40},     {PanelButton::Autostart, 30, 357, 406, 40},
        {PanelButton::OpenFolder, 30, 420, 310, 36}, {PanelButton::ChangeFolder, 341, 420, 96, 36},
        {PanelButton::StartKey, 20, 474, 207, 48},   {PanelButton::StopKey, 239, 474, 207, 48},
        {PanelButton::Record, 20, 534, 268, 46},     {PanelButton::Game, 298, 534, 148, 46},
        {PanelButton::OpenVideo, 398, 534, 48, 46},  {PanelButton::Gallery, 20, 605, 132, 34},
        {PanelButton::Replay, 161, 605, 144, 34},    {PanelButton::Settings, 314, 605, 132, 34},
        {PanelButton::Exit, 344, 647, 102, 28},      {PanelButton::QuickPanel, 20, 647, 210, 28},
        {PanelButton::Update, 230, 647, 110, 28},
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
            // The primary monitor goes to the front, so it becomes index 0, which findMonitor also
            // returns when nothing matches.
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
    // Index 0 is a fallback, not a match. With an empty list it points at nothing, so the caller
    // has to check the size before using it.
    found = false;
    return 0;
}

std::optional<std::size_t> menuMonitorChoice(const std::vector<MonitorEntry>& shown,
                                             std::size_t chosen,
                                             const std::vector<MonitorEntry>& now) {
    if (chosen >= shown.size()) {
        return std::nullopt;
    }
    bool found = false;
    // Looks up by device name because positions may shift while the menu is open: choosing B from
    // A, B gives index 0 when only B is left, and nothing when only A is.
    const std::size_t index = findMonitor(now, shown[chosen].deviceName, found);
    return found ? std::optional<std::size_t>(index) : std::nullopt;
}

std::wstring panelButtonLabel(const PanelView& v, PanelButton id) {
    const bool idle = v.state == AppState::Idle;
    switch (id) {
        case PanelButton::Monitor:
            return L"Экран";
        case PanelButton::Quality:
            return L"Качество";
        case PanelButton::Sound:
            return L"Звук компьютера";
        case PanelButton::Microphone:
            return L"Микрофон";
        case PanelButton::Cursor:
            return L"Показывать курсор";
        case PanelButton::Autostart:
            return L"Автозапуск с Windows";
        case PanelButton::OpenFolder:
            return L"Открыть папку";
        case PanelButton::ChangeFolder:
            return L"Изменить";
        case PanelButton::StartKey:
            return L"Старт";
        case PanelButton::StopKey:
            return L"Стоп";
        case PanelButton::Record:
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
        case PanelButton::Game:
            if (v.gameWait) {
                return v.autoRecord ? L"Выкл. авто" : L"Отменить";
            }
            return L"Записать игру";
        case PanelButton::OpenVideo:
            return L"Открыть видео";
        case PanelButton::Exit:
            return idle ? L"Выйти" : L"Сохранить и выйти";
        case PanelButton::Update:
            if (v.updateJobRuns) {
                return v.updateDownloading ? L"Загрузка…" : L"Проверяю…";
            }
            return v.updateAvailable ? L"Обновить" : L"Обновления";
        case PanelButton::Gallery:
            return L"Галерея";
        case PanelButton::Replay:
            return v.replayRuns ? L"Выкл. буфер" : L"Буфер 60 с";
        case PanelButton::Settings:
            return L"Настройки";
        case PanelButton::QuickPanel:
            return v.quickKeyLabel.empty() ? L"Открыть панель  ·  Клавиши заняты"
                                           : L"Быстрая панель    " + v.quickKeyLabel;
        default:
            return {};
    }
}

std::wstring panelButtonValue(const PanelView& v, PanelButton id) {
    switch (id) {
        case PanelButton::Monitor:
            return v.monitorLabel.empty() ? L"Нет экрана" : v.monitorLabel;
        case PanelButton::Quality:
            return qualityValueText(v.quality, v.eco);
        case PanelButton::Sound:
        case PanelButton::Microphone:
        case PanelButton::Cursor:
        case PanelButton::Autostart:
            // Asks panelSwitchOn rather than the stored flags, so the word also turns to off when
            // a source is muted during recording.
            return panelSwitchOn(v, id) ? L"Вкл." : L"Выкл.";
        case PanelButton::OpenFolder:
            return v.recordingsFolder;
        case PanelButton::StartKey:
            return v.keyCapture == PanelButton::StartKey ? L"Нажмите…" : v.startKeyName;
        case PanelButton::StopKey:
            return v.keyCapture == PanelButton::StopKey ? L"Нажмите…" : v.stopKeyName;
        default:
            return {};
    }
}

bool panelSwitchOn(const PanelView& v, PanelButton id) {
    // A mute counts only while recording. With sound on and muted, the switch shows off in
    // Recording but on again when idle, as the setting itself has not changed.
    const bool live = v.state == AppState::Recording;
    switch (id) {
        case PanelButton::Sound:
            return v.sound && !(live && v.soundMuted);
        case PanelButton::Microphone:
            return v.mic && !(live && v.micMuted);
        case PanelButton::Cursor:
            return v.cursor;
        case PanelButton::Autostart:
            return v.autostart;
        default:
            return false;
    }
}

std::wstring panelButtonText(const PanelView& v, PanelButton id) {
    std::wstring text = panelButtonLabel(v, id);
    const std::wstring value = panelButtonValue(v, id);
    if (!value.empty()) {
        text += L" " + value;
    }
    return text;
}

bool panelButtonEnabled(const PanelView& v, PanelButton id) {
    bool enabled = false;
    // The order matters: waiting for a game overrides the rules below, so Update, Record and
    // QuickPanel are off then, and the wait is ended through Game.
    if (v.gameWait) {
        enabled = id == PanelButton::Game || id == PanelButton::Exit;
    } else if (id == PanelButton::Update) {
        return v.state == AppState::Idle && !v.updateJobRuns && !v.exiting;
    } else if (id == PanelButton::Exit || id == PanelButton::QuickPanel) {
        return !v.exiting;
    } else if (id == PanelButton::Record) {
        return v.state != AppState::Stopping;
    } else {
        enabled = v.state == AppState::Idle;
    }
    // A running buffer locks the screen, sound, microphone, cursor and folder choices even when
    // idle, while Replay stays enabled in every state so that the buffer can be turned off. The
    // early returns above skip this block, and none of their buttons is listed here.
    if (v.replayRuns) {
        if (id == PanelButton::Monitor || id == PanelButton::Sound ||
            id == PanelButton::Microphone || id == PanelButton::Cursor ||
            id == PanelButton::ChangeFolder) {
            return false;
        }
        if (id == PanelButton::Replay) {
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
    row.game = {PanelButton::Game, last ? 240 : 298, 534, 148, 46};
    // The row spans 20 to 446 with gaps of 10. Idle gives 368 + 58 - 158 = 268, or 210 when the
    // open-video button takes its 48 and a gap; otherwise the record button fills all 426.
    row.record = {PanelButton::Record, 20, 534, 368 + (last ? 0 : 58) - (idle ? 158 : 0), 46};
    if (!idle) {
        row.record.width = 426;
    }
    return row;
}

HintLine hintLine(const PanelView& v) {
    HintLine hint;
    // The accent follows key capture alone, even when another text such as the export notice wins
    // below.
    hint.accent = v.keyCapture != PanelButton::None;
    // The first match wins, so a game wait hides the export notice, and both hide every key hint.
    if (v.gameWait) {
        hint.text = v.autoRecord ? L"Автозапись при каждом возврате в выбранное окно"
                                 : L"Перейдите в выбранное окно в течение 30 секунд";
    } else if (v.exportRuns) {
        hint.text = L"Подготовка MP4 для Telegram…";
    } else if (v.state == AppState::Idle) {
        const bool bothRegistered = v.startRegistered && v.stopRegistered;
        if (!v.keyCaptureHint.empty()) {
            hint.text = v.keyCaptureHint;
        } else if (v.keyCapture != PanelButton::None) {
            hint.text = L"Нажмите клавишу или сочетание. Esc — отмена";
        } else if (bothRegistered) {
            hint.text = v.keysEqual ? L"Старт и стоп одной клавишей  ·  " + v.startKeyName +
                                          L"  ·  Нажмите поле для замены"
                                    : L"Чтобы изменить клавишу, нажмите «Старт» или «Стоп»";
        } else {
            hint.text = v.fallbackRegistered ? L"Клавиша занята. Старт и стоп — Ctrl + Shift + F9"
                                             : L"Клавиша занята. Нажмите на неё, чтобы изменить";
        }
        // Replaces only the two texts for registered keys: the conditions repeat those of the
        // branches above, so a capture prompt, a key message or a busy key stays visible.
        if (v.gameShortcuts && v.exclusiveGameKey && v.keyCapture == PanelButton::None &&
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
    // F9 has 2 characters, so 8 * 2 + 23 = 39 is raised to the minimum of 49, and a 207 wide field
    // puts the chip at x = 148.
    const int c = std::max(8 * length + 23, 49);
    KeyChip chip{};
    if (c < fieldWidth - 74) {
        chip.x = fieldWidth - c - 10;
        chip.width = c;
    } else {
        // A long value gets a fixed box instead: 17 characters need 159, which is not under 207 -
        // 74 = 133, so the chip is 133 wide at x = 64 and still ends 10 before the edge.
        chip.x = 64;
        chip.width = fieldWidth - 74;
    }
    chip.textSize = length >= 15 ? 11.0f : 13.0f;
    return chip;
}

int switchKnobX(int width, bool on, float progress) {
    // Progress goes from 0 to 1 either way, so turning off mirrors it. With width 406 the knob
    // travels between 352 and 372, and turning off at 0.25 puts it at 367.
    const float p = on ? progress : 1.0f - progress;
    return width - 54 + static_cast<int>(20.0f * p);
}

}  // namespace zelk
