/*
 * Checks the panel's logic without drawing it: scale and window frame, button order, monitor list,
 * labels, enabled buttons, record row, hint line and key chips. Most tests fill a PanelView and
 * ask the functions what they make of it. Several keep one view and switch on flag after flag
 * without clearing the earlier ones, so each new expected text also proves which flag outranks
 * which. Reordering such lines changes what they test, and "v = {}" marks where a fresh sequence
 * starts.
 */
#include <gtest/gtest.h>

#include "ui/panel_model.h"

namespace zelk {
namespace {

TEST(PanelScale, RoundsHalfAwayFromZeroAndFitsTheWorkArea) {
    EXPECT_EQ(scaled(466, 1.0f), 466);
    EXPECT_EQ(scaled(0.5, 1.0f), 1);
    // Halves move away from zero on both sides, so -0.5 becomes -1 and not 0.
    EXPECT_EQ(scaled(-0.5, 1.0f), -1);
    EXPECT_EQ(scaled(466, 1.5f), 699);
    // At 96 DPI the scale would be 1, but the work area of 728 rows brings it down to 648 / 684,
    // about 0.947. The width then is 466 × 0.947 = 441.5, just under the half, so 441.
    const float small = computeUiScale(96, 1366, 728);
    EXPECT_NEAR(small, 648.0f / 684.0f, 1e-6);
    EXPECT_EQ(scaled(466, small), 441);
    EXPECT_EQ(scaled(684, small), 648);
    // 144 / 96 = 1.5 is kept, because 684 × 1.5 = 1026 fits into 2080 rows.
    EXPECT_FLOAT_EQ(computeUiScale(144, 3840, 2080), 1.5f);
    EXPECT_FLOAT_EQ(computeUiScale(96, 1920, 1040), 1.0f);
}

// After a DPI change the frame goes where the system suggests, but never
// out of the new monitor's work area.
TEST(PanelScale, TheFrameAfterADpiChangeStaysInTheWorkArea) {
    const Rect work{1920, 0, 4480, 1400};
    const struct {
        const char* what;
        Rect suggested;
        Rect expected;
    } cases[] = {
        {"inside", {2000, 100, 2700, 1100}, {2000, 100, 2700, 1126}},
        {"past the right and bottom edges", {4200, 900, 4900, 1900}, {3780, 374, 4480, 1400}},
        {"left of and above the area", {1500, -50, 2200, 950}, {1920, 0, 2620, 1026}},
    };
    // Only the top-left corner of the suggestion is used; the size is the 700 × 1026 passed in. In
    // the second case the frame is pushed back to 4480 - 700 = 3780 and 1400 - 1026 = 374.
    for (const auto& c : cases) {
        EXPECT_EQ(panelFrameAt(c.suggested, 700, 1026, work), c.expected) << c.what;
    }
    // A frame larger than the area keeps its top-left corner in it.
    EXPECT_EQ(panelFrameAt({0, 0, 10, 10}, 3000, 2000, work), (Rect{1920, 0, 4920, 2000}));
}

TEST(PanelButtons, NineteenInTabOrder) {
    const auto& buttons = panelButtons();
    // Asserted, not expected: the loop below reads order[i] for each button and would run past its
    // 19 entries if there were more.
    ASSERT_EQ(buttons.size(), 19u);
    using B = PanelButton;
    const PanelButton order[] = {B::Monitor,   B::Quality,    B::Sound,      B::Microphone,
                                 B::Cursor,    B::Autostart,  B::OpenFolder, B::ChangeFolder,
                                 B::StartKey,  B::StopKey,    B::Record,     B::Game,
                                 B::OpenVideo, B::Gallery,    B::Replay,     B::Settings,
                                 B::Exit,      B::QuickPanel, B::Update};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].id, order[i]);
        // The places are in unscaled panel units, so they are compared with the unscaled panel
        // size.
        EXPECT_LE(buttons[i].x + buttons[i].width, kPanelWidth);
        EXPECT_LE(buttons[i].y + buttons[i].height, kPanelHeight);
    }
}

TEST(PanelMonitors, LabelsAndReselection) {
    std::vector<MonitorInfo> one = {{{0, 0, 1920, 1080}, L"\\\\.\\DISPLAY1", true}};
    // A single monitor gets no number, as there is nothing to tell it from.
    EXPECT_EQ(monitorEntries(one)[0].label, L"Основной  ·  1920 × 1080");
    // The second monitor is listed first on purpose: the entries come out with the main one at the
    // front, and the numbers follow that new order. The sizes come from the rectangles, 3200 -
    // 1920 = 1280.
    std::vector<MonitorInfo> two = {{{1920, 0, 3200, 1024}, L"\\\\.\\DISPLAY2", false},
                                    {{0, 0, 1920, 1080}, L"\\\\.\\DISPLAY1", true}};
    const auto entries = monitorEntries(two);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, L"Экран 1  ·  Основной  ·  1920 × 1080");
    EXPECT_EQ(entries[1].label, L"Экран 2  ·  1280 × 1024");
    bool found = false;
    EXPECT_EQ(findMonitor(entries, L"\\\\.\\DISPLAY2", found), 1u);
    EXPECT_TRUE(found);
    // An unknown name falls back to index 0, which is also a valid match, so callers need the flag
    // to tell the two apart.
    EXPECT_EQ(findMonitor(entries, L"\\\\.\\DISPLAY3", found), 0u);
    EXPECT_FALSE(found);
    // The stored name must match exactly: case and length count.
    EXPECT_EQ(findMonitor(entries, L"\\\\.\\display2", found), 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(findMonitor(entries, L"\\\\.\\DISPLAY", found), 0u);
    EXPECT_FALSE(found);
}

// The monitor menu is answered after its modal loop, in which a display
// change may have rebuilt the list: the choice follows the monitor shown,
// never an index past the new list's end.
TEST(PanelMonitors, AMenuChoiceFollowsTheMonitorAcrossADisplayChange) {
    const MonitorEntry first{{0, 0, 1920, 1080}, L"Экран 1", L"\\\\.\\DISPLAY1"};
    const MonitorEntry second{{1920, 0, 3200, 1024}, L"Экран 2", L"\\\\.\\DISPLAY2"};
    const MonitorEntry third{{-1280, 0, 0, 1024}, L"Экран 3", L"\\\\.\\DISPLAY3"};
    const std::vector<MonitorEntry> shown = {first, second, third};
    // The chosen index counts in the list the menu showed, and the device name found there is
    // looked up in the current list. In the third case index 2 is DISPLAY3, which is now at index
    // 1. Index 3 equals the size of the shown list and has to be refused before it is used.
    const struct {
        const char* what;
        std::size_t chosen;
        std::vector<MonitorEntry> now;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"unchanged", 2, shown, 2},
        {"the list shrank under the chosen monitor", 2, {first}, std::nullopt},
        {"the chosen monitor moved up", 2, {first, third}, 1},
        {"monitors unplugged but the chosen one", 1, {second}, 0},
        {"every monitor gone", 0, {}, std::nullopt},
        {"an index the menu never showed", 3, shown, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuMonitorChoice(shown, c.chosen, c.now), c.expected) << c.what;
    }
}

TEST(PanelLabels, ByState) {
    PanelView v;
    const struct {
        AppState state;
        const wchar_t* record;
        const wchar_t* exit;
    } rows[] = {{AppState::Idle, L"Начать запись", L"Выйти"},
                {AppState::Starting, L"Отменить", L"Сохранить и выйти"},
                {AppState::Recording, L"Остановить запись", L"Сохранить и выйти"},
                {AppState::Stopping, L"Сохранение…", L"Сохранить и выйти"}};
    for (const auto& row : rows) {
        v.state = row.state;
        EXPECT_EQ(panelButtonLabel(v, PanelButton::Record), row.record);
        EXPECT_EQ(panelButtonLabel(v, PanelButton::Exit), row.exit);
    }
    v = {};
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Game), L"Записать игру");
    v.gameWait = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Game), L"Отменить");
    // The wait is still on here, so automatic recording outranks it in the label.
    v.autoRecord = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Game), L"Выкл. авто");
    // The shortcut's label is still empty, and the button then says that the keys are taken.
    EXPECT_EQ(panelButtonLabel(v, PanelButton::QuickPanel), L"Открыть панель  ·  Клавиши заняты");
    v.quickKeyLabel = L"Ctrl + Shift + Q";
    EXPECT_EQ(panelButtonLabel(v, PanelButton::QuickPanel), L"Быстрая панель    Ctrl + Shift + Q");
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Update), L"Обновления");
    // The three update flags pile up: a running job outranks an available update, and a download
    // outranks both.
    v.updateAvailable = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Update), L"Обновить");
    v.updateJobRuns = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Update), L"Проверяю…");
    v.updateDownloading = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Update), L"Загрузка…");
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Replay), L"Буфер 60 с");
    v.replayRuns = true;
    EXPECT_EQ(panelButtonLabel(v, PanelButton::Replay), L"Выкл. буфер");
}

TEST(PanelLabels, ValuesAndLiveSwitches) {
    PanelView v;
    // The text is the label, a space and the value; an empty monitor label is replaced by a note
    // that there is no screen.
    EXPECT_EQ(panelButtonText(v, PanelButton::Monitor), L"Экран Нет экрана");
    v.monitorLabel = L"Основной  ·  1920 × 1080";
    EXPECT_EQ(panelButtonText(v, PanelButton::Monitor), L"Экран Основной  ·  1920 × 1080");
    v.quality = 3;
    EXPECT_EQ(panelButtonValue(v, PanelButton::Quality), L"AVI  ·  720p  ·  15 к/с");
    EXPECT_EQ(panelButtonText(v, PanelButton::Sound), L"Звук компьютера Вкл.");
    EXPECT_EQ(panelButtonText(v, PanelButton::Microphone), L"Микрофон Выкл.");
    EXPECT_EQ(panelButtonText(v, PanelButton::Game), L"Записать игру");
    v.soundMuted = true;
    EXPECT_TRUE(panelSwitchOn(v, PanelButton::Sound));  // only while recording
    v.state = AppState::Recording;
    // The mute set above counts once the recording runs; before that the switch shows the setting
    // itself.
    EXPECT_FALSE(panelSwitchOn(v, PanelButton::Sound));
    v.startKeyName = L"\\";
    // The prompt appears only in the field whose key is being captured; the other one keeps its
    // name.
    v.keyCapture = PanelButton::StopKey;
    EXPECT_EQ(panelButtonValue(v, PanelButton::StartKey), L"\\");
    EXPECT_EQ(panelButtonValue(v, PanelButton::StopKey), L"Нажмите…");
}

TEST(PanelEnabled, ByStateWaitAndReplay) {
    using B = PanelButton;
    auto enabledIds = [](const PanelView& v) {
        std::vector<PanelButton> ids;
        for (const ButtonPlace& b : panelButtons()) {
            if (panelButtonEnabled(v, b.id)) {
                ids.push_back(b.id);
            }
        }
        // Sorted by enum value, not by place on the panel, so the expected lists below must be in
        // enum order too. That is why Update stands before Gallery there, although panelButtons()
        // has it last.
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    PanelView v;
    EXPECT_EQ(enabledIds(v).size(), 19u);
    v.state = AppState::Recording;
    EXPECT_EQ(enabledIds(v), (std::vector<PanelButton>{B::Record, B::Exit, B::QuickPanel}));
    v.state = AppState::Stopping;
    EXPECT_EQ(enabledIds(v), (std::vector<PanelButton>{B::Exit, B::QuickPanel}));
    // Once the program is exiting nothing can be pressed, not even Exit, which saving alone leaves
    // enabled.
    v.exiting = true;
    EXPECT_TRUE(enabledIds(v).empty());
    v = {};
    v.gameWait = true;
    EXPECT_EQ(enabledIds(v), (std::vector<PanelButton>{B::Game, B::Exit}));
    v.replayRuns = true;
    // The replay button stays enabled while the buffer runs, even during the wait, so that it can
    // be switched off.
    EXPECT_EQ(enabledIds(v), (std::vector<PanelButton>{B::Game, B::Exit, B::Replay}));
    v.gameWait = false;
    // Of the 19 buttons a running buffer blocks five: Monitor, Sound, Microphone, Cursor and
    // ChangeFolder.
    EXPECT_EQ(enabledIds(v), (std::vector<PanelButton>{B::Quality, B::Autostart, B::OpenFolder,
                                                       B::StartKey, B::StopKey, B::Record, B::Game,
                                                       B::OpenVideo, B::Exit, B::Update, B::Gallery,
                                                       B::Replay, B::Settings, B::QuickPanel}));
}

TEST(PanelRecordRow, WidthsAndPlaces) {
    PanelView v;
    v.haveSavedRecording = true;
    RecordRow row = recordRow(v);
    EXPECT_EQ(row.record.width, 210);
    EXPECT_EQ(row.game.x, 240);
    EXPECT_TRUE(row.showOpenVideo);
    EXPECT_TRUE(row.showGame);
    // Without a saved recording the open button goes and the record button grows from 210 to 268.
    // The game button moves by the same 58, from 240 to 298, so the gap stays.
    v.haveSavedRecording = false;
    row = recordRow(v);
    EXPECT_EQ(row.record.width, 268);
    EXPECT_EQ(row.game.x, 298);
    EXPECT_FALSE(row.showOpenVideo);
    v.state = AppState::Recording;
    // A saved recording is set again to show that the recording state hides the open button
    // regardless of it.
    v.haveSavedRecording = true;
    row = recordRow(v);
    EXPECT_EQ(row.record.width, 426);
    EXPECT_FALSE(row.showGame);
    EXPECT_FALSE(row.showOpenVideo);
}

TEST(PanelHint, EveryBranch) {
    PanelView v;
    v.gameShortcuts = false;
    EXPECT_EQ(hintLine(v).text, L"Клавиша занята. Нажмите на неё, чтобы изменить");
    v.fallbackRegistered = true;
    EXPECT_EQ(hintLine(v).text, L"Клавиша занята. Старт и стоп — Ctrl + Shift + F9");
    v.startRegistered = v.stopRegistered = true;
    v.startKeyName = L"\\";
    EXPECT_EQ(hintLine(v).text, L"Старт и стоп одной клавишей  ·  \\  ·  Нажмите поле для замены");
    // With different keys the line can't name one key for both actions, so it only tells how to
    // change them.
    v.keysEqual = false;
    EXPECT_EQ(hintLine(v).text, L"Чтобы изменить клавишу, нажмите «Старт» или «Стоп»");
    v.gameShortcuts = true;
    EXPECT_EQ(hintLine(v).text,
              L"В игре клавиша закреплена за записью  ·  Нажмите поле для замены");
    // Capturing a key outranks the hints about the keys, and a capture message, when there is one,
    // replaces the prompt.
    v.keyCapture = PanelButton::StartKey;
    EXPECT_EQ(hintLine(v).text, L"Нажмите клавишу или сочетание. Esc — отмена");
    EXPECT_TRUE(hintLine(v).accent);
    v.keyCaptureHint = L"Клавиша уже занята другой программой";
    EXPECT_EQ(hintLine(v).text, L"Клавиша уже занята другой программой");
    v = {};
    v.state = AppState::Recording;
    EXPECT_EQ(hintLine(v).text, L"Нажмите «Стоп» на панели записи");
    v.stopRegistered = true;
    v.stopKeyName = L"F10";
    EXPECT_EQ(hintLine(v).text, L"Остановка записи   ·   F10");
    // The note about leaving the game window outranks the stop key, which is still registered
    // here.
    v.recordingGame = true;
    EXPECT_EQ(hintLine(v).text, L"При переходе в другое окно запись сохранится");
    v.state = AppState::Stopping;
    EXPECT_EQ(hintLine(v).text, L"Дождитесь сохранения файла");
    v.state = AppState::Starting;
    EXPECT_EQ(hintLine(v).text, L"Подключение устройств…");
    // From here on the state stays Starting: the export outranks it, the wait for a window
    // outranks the export, and automatic recording changes the wait's text.
    v.exportRuns = true;
    EXPECT_EQ(hintLine(v).text, L"Подготовка MP4 для Telegram…");
    v.gameWait = true;
    EXPECT_EQ(hintLine(v).text, L"Перейдите в выбранное окно в течение 30 секунд");
    v.autoRecord = true;
    EXPECT_EQ(hintLine(v).text, L"Автозапись при каждом возврате в выбранное окно");
}

TEST(PanelKeyChip, WidthPlaceAndSize) {
    // The chip ends 10 units before the right edge given, so its left side follows from its width.
    KeyChip chip = keyChip(207, L"\\");
    EXPECT_EQ(chip.width, 49);
    EXPECT_EQ(chip.x, 207 - 49 - 10);
    EXPECT_FLOAT_EQ(chip.textSize, 13.0f);
    chip = keyChip(207, L"Ctrl + Shift + F12");  // 18 characters: 167 ≥ 133
    // The width is capped at 133, which gives 207 - 133 - 10 = 64, and the text shrinks from 13 to
    // 11 to suit.
    EXPECT_EQ(chip.x, 64);
    EXPECT_EQ(chip.width, 133);
    EXPECT_FLOAT_EQ(chip.textSize, 11.0f);
    EXPECT_EQ(switchKnobX(406, true, 1.0f), 372);
    EXPECT_EQ(switchKnobX(406, false, 1.0f), 352);
    // The last argument is the progress of the slide: half of the 20 units between 352 and 372
    // gives 362.
    EXPECT_EQ(switchKnobX(406, true, 0.5f), 362);
}

}  // namespace
}  // namespace zelk
