/*
 * Checks the tray menu as plain data, without opening a real one. Inputs describing the program's
 * state go into trayMenuItems, and the items that come back are compared either as a whole,
 * through describe, or one at a time, through find. The last test covers the other half:
 * trayChoice turns the chosen command into an action, given the state when the menu was shown and
 * the state now. Both are needed because a recording can start or end while the menu is open.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "overlays/tray_menu_model.h"

namespace zelk {
namespace {

using C = TrayCommand;

// The inputs of a freshly started program: default keys and settings.
TrayMenuInputs defaults(AppState state = AppState::Idle) {
    // Only the keys and the state are filled in here; the switches keep the initial values of
    // TrayMenuInputs, so the idle menu test also pins those.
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
    // Marks are added in a fixed order: default, grey, then check or radio. A radio item that is
    // not chosen prints no mark, so its radio flag needs a test of its own.
    std::string out;
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            out += indent + "---\n";
            continue;
        }
        std::wstring text = item.text;
        // The replacement contains no tab, so each pass removes one and the loop ends.
        for (std::size_t tab = text.find(L'\t'); tab != std::wstring::npos;
             tab = text.find(L'\t')) {
            text.replace(tab, 1, L" | ");
        }
        // An entry with a submenu prints ">" in place of its id, so its id is not compared.
        out += indent +
               (item.submenu.empty() ? std::to_string(commandId(item.id)) : std::string(">")) +
               " " + toUtf8(text);
        if (item.isDefault)
            out += " [default]";
        if (!item.enabled)
            out += " [grey]";
        if (item.checked)
            out += item.radio ? " [radio]" : " [check]";
        out += "\n";
        // For an item without a submenu this adds nothing, which also ends the recursion.
        out += describe(item.submenu, indent + "  ");
    }
    return out;
}

// The grey line with id 0 only informs about the spare key and cannot be chosen. The radio mark on
// 21 shows that the default button mode is 1, as the ids start at 20 for mode 0.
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
    // The two key names differ so that the text proves which one is used: while recording, the
    // line shows the Stop key, Ctrl+F10, and not F9. The known version changes the text of the
    // update line, but the recording still keeps it grey.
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

// Searches depth first and returns a pointer into the given list, valid only as long as that list
// lives. Null means that no item has the id.
const TrayMenuItem* find(const std::vector<TrayMenuItem>& items, TrayCommand id) {
    for (const TrayMenuItem& item : items) {
        // Separators and submenu entries never match, whatever id they hold; otherwise a search
        // for None could stop at one of them instead of the spare key line.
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
    // An unregistered Start or Stop key takes the tab away together with the key name, while an
    // empty quick key label leaves the tab at the end of the text. The raw text is compared, so
    // both details count.
    const struct {
        const char* name;
        AppState state;
        Change change;
        TrayCommand id;
        std::wstring text;
        bool enabled;
    } cases[] = {
        {"idle", AppState::Idle, none, C::StartStop, L"Начать запись\t\\", true},
        {"idle, Start key taken", AppState::Idle,
         [](TrayMenuInputs& in) { in.startRegistered = false; }, C::StartStop, L"Начать запись",
         true},
        {"starting", AppState::Starting, none, C::StartStop, L"Отменить", true},
        {"recording", AppState::Recording, none, C::StartStop, L"Остановить запись\t\\", true},
        {"recording, Stop key taken", AppState::Recording,
         [](TrayMenuInputs& in) { in.stopRegistered = false; }, C::StartStop, L"Остановить запись",
         true},
        {"stopping", AppState::Stopping, none, C::StartStop, L"Сохранение…", false},
        {"idle exit", AppState::Idle, none, C::Exit, L"Выйти", true},
        {"starting exit", AppState::Starting, none, C::Exit, L"Сохранить и выйти", true},
        {"stopping exit", AppState::Stopping, none, C::Exit, L"Сохранить и выйти", true},
        {"idle capture switch", AppState::Idle, none, C::CompatibleCapture,
         L"Совместимый захват (GDI)", true},
        {"starting capture switch", AppState::Starting, none, C::CompatibleCapture,
         L"Совместимый захват (GDI)", false},
        {"stopping capture switch", AppState::Stopping, none, C::CompatibleCapture,
         L"Совместимый захват (GDI)", false},
        {"game wait capture switch", AppState::Idle, [](TrayMenuInputs& in) { in.gameWait = true; },
         C::CompatibleCapture, L"Совместимый захват (GDI)", false},
        {"idle update", AppState::Idle, none, C::Update, L"Проверить обновления…", true},
        {"idle known update", AppState::Idle,
         [](TrayMenuInputs& in) { in.knownUpdateVersion = L"1.23"; }, C::Update, L"Обновить…",
         true},
        {"update job runs", AppState::Idle, [](TrayMenuInputs& in) { in.updateJobRuns = true; },
         C::Update, L"Проверить обновления…", false},
        {"recording update", AppState::Recording, none, C::Update, L"Проверить обновления…", false},
        {"no quick key", AppState::Idle, [](TrayMenuInputs& in) { in.quickKeyLabel.clear(); },
         C::QuickPanel, L"Быстрая панель\t", true},
    };
    for (const auto& c : cases) {
        // Fresh inputs for each case, so that one case's change does not reach the next.
        TrayMenuInputs in = defaults(c.state);
        c.change(in);
        // The list is kept in a variable because the found item points into it.
        const std::vector<TrayMenuItem> items = trayMenuItems(in);
        const TrayMenuItem* item = find(items, c.id);
        // Stops the test here on a missing item, since the next lines read through the pointer.
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->text, c.text) << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
    }
}

TEST(TrayMenuModelTest, OptionalLinesAppearOnlyWhenTheyApply) {
    // The same inputs are changed step by step below, so each check builds on the earlier changes.
    TrayMenuInputs in = defaults();
    in.fallbackRegistered = false;  // Start or Stop is Ctrl + Shift + F9 itself
    EXPECT_EQ(find(trayMenuItems(in), TrayCommand::None), nullptr);
    EXPECT_EQ(find(trayMenuItems(in), TrayCommand::EndAutoRecord), nullptr);
    // A one-shot game wait offers no "end automatic recording".
    in.gameWait = true;
    EXPECT_EQ(find(trayMenuItems(in), TrayCommand::EndAutoRecord), nullptr);
    // The state is still Idle: a game wait together with automatic recording is enough to bring
    // the line, just as a running recording is in the menu above.
    in.autoRecord = true;
    const std::vector<TrayMenuItem> items = trayMenuItems(in);
    const TrayMenuItem* end = find(items, TrayCommand::EndAutoRecord);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text, L"Отключить автозапись игры");
    EXPECT_TRUE(end->enabled);
}

TEST(TrayMenuModelTest, TheRadioMarkFollowsTheGameButtonMode) {
    // Mode 0 marks id 20, mode 1 id 21 and mode 2 id 22. Checking the three items for each mode
    // proves that exactly one of them is marked.
    for (int mode : {0, 1, 2}) {
        TrayMenuInputs in = defaults();
        in.gameButtonMode = mode;
        const std::vector<TrayMenuItem> items = trayMenuItems(in);
        for (TrayCommand id : {TrayCommand::GameButtonOff, TrayCommand::GameButtonGames,
                               TrayCommand::GameButtonAll}) {
            const TrayMenuItem* item = find(items, id);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->radio);
            EXPECT_EQ(item->checked, commandId(id) == commandId(TrayCommand::GameButtonOff) + mode)
                << "mode " << mode << ", id " << commandId(id);
        }
    }
    TrayMenuInputs off = defaults();
    off.gameButtonMode = 0;
    // The temporary list lives until the end of this statement, so reading the text through the
    // pointer is valid here.
    EXPECT_EQ(find(trayMenuItems(off), TrayCommand::GameButtonOff)->text, L"Выключить");
}

TEST(TrayMenuModelTest, TheChosenCommandAfterTheMenuClosed) {
    using S = AppState;
    using A = TrayAction;
    // What StartStop means is fixed by the state shown. Shown idle, it starts a recording only if
    // the program is still idle; shown starting or recording, it asks for a stop unless the
    // program has become idle. The capture switch looks at the present instead, and does nothing
    // once a recording is starting or a game wait is on. The number 12 belongs to no command and
    // gives no action.
    const struct {
        TrayCommand id;
        S shown;
        S now;
        bool waitNow;
        A action;
    } cases[] = {
        {C::None, S::Idle, S::Idle, false, A::None},  // closed without a choice
        {C::Open, S::Recording, S::Recording, false, A::ShowMainWindow},
        {C::QuickPanel, S::Idle, S::Idle, false, A::ToggleQuickPanel},
        {C::StartStop, S::Idle, S::Idle, false, A::StartRecording},
        {C::StartStop, S::Idle, S::Idle, true, A::StartRecording},  // cancels the wait
        // Opened while idle: a recording that started meanwhile is not stopped.
        {C::StartStop, S::Idle, S::Starting, false, A::None},
        {C::StartStop, S::Idle, S::Recording, false, A::None},
        {C::StartStop, S::Starting, S::Starting, false, A::RequestStop},
        {C::StartStop, S::Starting, S::Recording, false, A::RequestStop},
        {C::StartStop, S::Recording, S::Recording, false, A::RequestStop},
        {C::StartStop, S::Recording, S::Stopping, false, A::RequestStop},  // does nothing more
        // Opened while recording: the recording ended meanwhile, nothing starts.
        {C::StartStop, S::Recording, S::Idle, false, A::None},
        {C::StartStop, S::Starting, S::Idle, false, A::None},
        {C::EndAutoRecord, S::Recording, S::Recording, false, A::EndAutoRecord},
        {C::Folder, S::Idle, S::Idle, false, A::OpenFolder},
        {C::Autostart, S::Recording, S::Recording, false, A::ToggleAutostart},
        {C::GameShortcuts, S::Idle, S::Idle, false, A::ToggleGameShortcuts},
        {C::CompatibleCapture, S::Idle, S::Idle, false, A::ToggleCompatibleCapture},
        {C::CompatibleCapture, S::Idle, S::Starting, false, A::None},
        {C::CompatibleCapture, S::Idle, S::Idle, true, A::None},
        {C::KeySounds, S::Recording, S::Recording, false, A::ToggleKeySounds},
        {C::AutoUpdateCheck, S::Idle, S::Idle, false, A::ToggleAutoUpdateCheck},
        {C::Update, S::Idle, S::Idle, false, A::AskForUpdate},
        {C::Exit, S::Idle, S::Idle, false, A::Exit},
        {C::Exit, S::Recording, S::Recording, false, A::Exit},
        {static_cast<TrayCommand>(12), S::Idle, S::Idle, false, A::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayChoice(c.id, c.shown, c.now, c.waitNow).action, c.action)
            << "id " << commandId(c.id) << ", shown " << static_cast<int>(c.shown) << ", now "
            << static_cast<int>(c.now);
    }
    // The mode is the distance from GameButtonOff, so 20, 21 and 22 must come back as 0, 1 and 2.
    for (int mode : {0, 1, 2}) {
        const TrayChoice choice = trayChoice(
            static_cast<TrayCommand>(commandId(C::GameButtonOff) + mode), S::Idle, S::Idle, false);
        EXPECT_EQ(choice.action, A::SetGameButtonMode);
        EXPECT_EQ(choice.gameButtonMode, mode);
    }
}

}  // namespace
}  // namespace zelk
