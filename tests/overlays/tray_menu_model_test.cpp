#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "overlays/tray_menu_model.h"

namespace zelk {
namespace {

// The inputs of a freshly started program: default keys and settings.
TrayMenuInputs defaults(AppState state = AppState::Idle) {
    TrayMenuInputs in;
    in.state = state;
    in.startRegistered = in.stopRegistered = in.fallbackRegistered = true;
    in.startKeyName = in.stopKeyName = L"\\";
    in.quickKeyLabel = L"Alt + Z";
    return in;
}

// One line per item: id, text (tab shown as " | "), marks; submenu items
// indented under their entry.
std::string describe(const std::vector<TrayMenuItem>& items, const std::string& indent = "") {
    std::string out;
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            out += indent + "---\n";
            continue;
        }
        std::wstring text = item.text;
        for (std::size_t tab = text.find(L'\t'); tab != std::wstring::npos;
             tab = text.find(L'\t')) {
            text.replace(tab, 1, L" | ");
        }
        out += indent + (item.submenu.empty() ? std::to_string(item.id) : std::string(">")) + " " +
               toUtf8(text);
        if (item.isDefault)
            out += " [default]";
        if (!item.enabled)
            out += " [grey]";
        if (item.checked)
            out += item.radio ? " [radio]" : " [check]";
        out += "\n";
        out += describe(item.submenu, indent + "  ");
    }
    return out;
}

TEST(TrayMenuModelTest, TheIdleMenuOfAFreshStart) {
    EXPECT_EQ(describe(trayMenuItems(defaults())),
              "1 Открыть Зелк 1.22 [default]\n"
              "5 Быстрая панель | Alt + Z\n"
              "---\n"
              "2 Начать запись | \\\n"
              "0 Запасная клавиша записи | Ctrl + Shift + F9 [grey]\n"
              "3 Папка с записями\n"
              "6 Автозапуск с Windows\n"
              "10 Дополнительная обработка клавиш в играх [check]\n"
              "> Кнопка поверх игры\n"
              "  21 В играх [radio]\n"
              "  22 Во всех окнах\n"
              "  20 Выключить\n"
              "11 Совместимый захват (GDI) [check]\n"
              "7 Звук старта и сохранения [check]\n"
              "---\n"
              "8 Проверять обновления автоматически [check]\n"
              "9 Проверить обновления…\n"
              "---\n"
              "4 Выйти\n");
}

TEST(TrayMenuModelTest, TheRecordingMenuOfAGameRecordingWithEverySwitchTurned) {
    TrayMenuInputs in = defaults(AppState::Recording);
    in.startKeyName = L"F9";
    in.stopKeyName = L"Ctrl+F10";
    in.fallbackRegistered = false;
    in.autoRecord = true;
    in.autostart = true;
    in.gameShortcuts = false;
    in.gameButtonMode = 0;
    in.compatibleCapture = false;
    in.keySounds = false;
    in.autoUpdateCheck = false;
    in.knownUpdateVersion = L"1.23";
    EXPECT_EQ(describe(trayMenuItems(in)),
              "1 Открыть Зелк 1.22 [default]\n"
              "5 Быстрая панель | Alt + Z\n"
              "---\n"
              "2 Остановить запись | Ctrl+F10\n"
              "23 Отключить автозапись игры\n"
              "3 Папка с записями\n"
              "6 Автозапуск с Windows [check]\n"
              "10 Дополнительная обработка клавиш в играх\n"
              "> Кнопка поверх игры\n"
              "  21 В играх\n"
              "  22 Во всех окнах\n"
              "  20 Выключить [radio]\n"
              "11 Совместимый захват (GDI) [grey]\n"
              "7 Звук старта и сохранения\n"
              "---\n"
              "8 Проверять обновления автоматически\n"
              "9 Обновить… [grey]\n"
              "---\n"
              "4 Сохранить и выйти\n");
}

const TrayMenuItem* find(const std::vector<TrayMenuItem>& items, int id) {
    for (const TrayMenuItem& item : items) {
        if (!item.separator && item.submenu.empty() && item.id == id) {
            return &item;
        }
        if (const TrayMenuItem* inner = find(item.submenu, id)) {
            return inner;
        }
    }
    return nullptr;
}

// The items that follow the state, in each state and beside a game wait or
// a running update job.
TEST(TrayMenuModelTest, TheItemsThatFollowTheState) {
    using Change = std::function<void(TrayMenuInputs&)>;
    const Change none = [](TrayMenuInputs&) {};
    const struct {
        const char* name;
        AppState state;
        Change change;
        int id;
        std::wstring text;
        bool enabled;
    } cases[] = {
        {"idle", AppState::Idle, none, 2, L"Начать запись\t\\", true},
        {"idle, Start key taken", AppState::Idle,
         [](TrayMenuInputs& in) { in.startRegistered = false; }, 2, L"Начать запись", true},
        {"starting", AppState::Starting, none, 2, L"Отменить", true},
        {"recording", AppState::Recording, none, 2, L"Остановить запись\t\\", true},
        {"recording, Stop key taken", AppState::Recording,
         [](TrayMenuInputs& in) { in.stopRegistered = false; }, 2, L"Остановить запись", true},
        {"stopping", AppState::Stopping, none, 2, L"Сохранение…", false},
        {"idle exit", AppState::Idle, none, 4, L"Выйти", true},
        {"starting exit", AppState::Starting, none, 4, L"Сохранить и выйти", true},
        {"stopping exit", AppState::Stopping, none, 4, L"Сохранить и выйти", true},
        {"idle capture switch", AppState::Idle, none, 11, L"Совместимый захват (GDI)", true},
        {"starting capture switch", AppState::Starting, none, 11, L"Совместимый захват (GDI)",
         false},
        {"stopping capture switch", AppState::Stopping, none, 11, L"Совместимый захват (GDI)",
         false},
        {"game wait capture switch", AppState::Idle, [](TrayMenuInputs& in) { in.gameWait = true; },
         11, L"Совместимый захват (GDI)", false},
        {"idle update", AppState::Idle, none, 9, L"Проверить обновления…", true},
        {"idle known update", AppState::Idle,
         [](TrayMenuInputs& in) { in.knownUpdateVersion = L"1.23"; }, 9, L"Обновить…", true},
        {"update job runs", AppState::Idle, [](TrayMenuInputs& in) { in.updateJobRuns = true; }, 9,
         L"Проверить обновления…", false},
        {"recording update", AppState::Recording, none, 9, L"Проверить обновления…", false},
        {"no quick key", AppState::Idle, [](TrayMenuInputs& in) { in.quickKeyLabel.clear(); }, 5,
         L"Быстрая панель\t", true},
    };
    for (const auto& c : cases) {
        TrayMenuInputs in = defaults(c.state);
        c.change(in);
        const std::vector<TrayMenuItem> items = trayMenuItems(in);
        const TrayMenuItem* item = find(items, c.id);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text, c.text) << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
    }
}

TEST(TrayMenuModelTest, OptionalLinesAppearOnlyWhenTheyApply) {
    TrayMenuInputs in = defaults();
    in.fallbackRegistered = false;  // Start or Stop is Ctrl + Shift + F9 itself
    EXPECT_EQ(find(trayMenuItems(in), 0), nullptr);
    EXPECT_EQ(find(trayMenuItems(in), kTrayEndAutoRecord), nullptr);
    // A one-shot game wait offers no "end automatic recording".
    in.gameWait = true;
    EXPECT_EQ(find(trayMenuItems(in), kTrayEndAutoRecord), nullptr);
    in.autoRecord = true;
    const std::vector<TrayMenuItem> items = trayMenuItems(in);
    const TrayMenuItem* end = find(items, kTrayEndAutoRecord);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text, L"Отключить автозапись игры");
    EXPECT_TRUE(end->enabled);
}

TEST(TrayMenuModelTest, TheRadioMarkFollowsTheGameButtonMode) {
    for (int mode : {0, 1, 2}) {
        TrayMenuInputs in = defaults();
        in.gameButtonMode = mode;
        const std::vector<TrayMenuItem> items = trayMenuItems(in);
        for (int id : {kTrayGameButtonOff, kTrayGameButtonGames, kTrayGameButtonAll}) {
            const TrayMenuItem* item = find(items, id);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->radio);
            EXPECT_EQ(item->checked, id == 20 + mode) << "mode " << mode << ", id " << id;
        }
    }
    TrayMenuInputs off = defaults();
    off.gameButtonMode = 0;
    EXPECT_EQ(find(trayMenuItems(off), kTrayGameButtonOff)->text, L"Выключить");
}

TEST(TrayMenuModelTest, TheChosenCommandAfterTheMenuClosed) {
    using S = AppState;
    using A = TrayAction;
    const struct {
        int id;
        S shown;
        S now;
        bool waitNow;
        A action;
    } cases[] = {
        {0, S::Idle, S::Idle, false, A::None},  // closed without a choice
        {1, S::Recording, S::Recording, false, A::ShowMainWindow},
        {5, S::Idle, S::Idle, false, A::ToggleQuickPanel},
        {2, S::Idle, S::Idle, false, A::StartRecording},
        {2, S::Idle, S::Idle, true, A::StartRecording},  // cancels the wait
        // Opened while idle: a recording that started meanwhile is not stopped.
        {2, S::Idle, S::Starting, false, A::None},
        {2, S::Idle, S::Recording, false, A::None},
        {2, S::Starting, S::Starting, false, A::RequestStop},
        {2, S::Starting, S::Recording, false, A::RequestStop},
        {2, S::Recording, S::Recording, false, A::RequestStop},
        {2, S::Recording, S::Stopping, false, A::RequestStop},  // does nothing more
        // Opened while recording: the recording ended meanwhile, nothing starts.
        {2, S::Recording, S::Idle, false, A::None},
        {2, S::Starting, S::Idle, false, A::None},
        {23, S::Recording, S::Recording, false, A::EndAutoRecord},
        {3, S::Idle, S::Idle, false, A::OpenFolder},
        {6, S::Recording, S::Recording, false, A::ToggleAutostart},
        {10, S::Idle, S::Idle, false, A::ToggleGameShortcuts},
        {11, S::Idle, S::Idle, false, A::ToggleCompatibleCapture},
        {11, S::Idle, S::Starting, false, A::None},
        {11, S::Idle, S::Idle, true, A::None},
        {7, S::Recording, S::Recording, false, A::ToggleKeySounds},
        {8, S::Idle, S::Idle, false, A::ToggleAutoUpdateCheck},
        {9, S::Idle, S::Idle, false, A::AskForUpdate},
        {4, S::Idle, S::Idle, false, A::Exit},
        {4, S::Recording, S::Recording, false, A::Exit},
        {12, S::Idle, S::Idle, false, A::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayChoice(c.id, c.shown, c.now, c.waitNow).action, c.action)
            << "id " << c.id << ", shown " << static_cast<int>(c.shown) << ", now "
            << static_cast<int>(c.now);
    }
    for (int mode : {0, 1, 2}) {
        const TrayChoice choice = trayChoice(20 + mode, S::Idle, S::Idle, false);
        EXPECT_EQ(choice.action, A::SetGameButtonMode);
        EXPECT_EQ(choice.gameButtonMode, mode);
    }
}

}  // namespace
}  // namespace zelk
