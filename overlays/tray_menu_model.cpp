/*
 * Describes the tray menu as plain data and decides what a chosen line does, without calling the
 * system. trayMenuItems builds the lines from a snapshot of the inputs, and trayPopupItems
 * converts them for the themed popup. After the menu has closed, trayChoice turns the command into
 * an action, comparing the state the menu was opened in with the present one. The command ids tie
 * these steps together, and the game button's ids also carry its mode as an offset.
 */
#include "overlays/tray_menu_model.h"

namespace zelk {

namespace {

TrayMenuItem item(TrayCommand id, std::wstring text) {
    TrayMenuItem entry;
    entry.id = id;
    entry.text = std::move(text);
    return entry;
}

TrayMenuItem check(TrayCommand id, std::wstring text, bool checked) {
    TrayMenuItem entry = item(id, std::move(text));
    entry.checked = checked;
    return entry;
}

TrayMenuItem separator() {
    TrayMenuItem entry;
    entry.separator = true;
    return entry;
}

// The key name follows a tab, and only when that key is registered, so the menu names no key that
// would not work. Stopping leaves the switch for the shared text at the end.
std::wstring startStopText(const TrayMenuInputs& in) {
    switch (in.state) {
        case AppState::Idle:
            return in.startRegistered ? L"Начать запись\t" + in.startKeyName : L"Начать запись";
        case AppState::Starting:
            return L"Отменить";
        case AppState::Recording:
            return in.stopRegistered ? L"Остановить запись\t" + in.stopKeyName
                                     : L"Остановить запись";
        case AppState::Stopping:
            break;
    }
    return L"Сохранение…";
}

}  // namespace

std::vector<TrayMenuItem> trayMenuItems(const TrayMenuInputs& in) {
    const bool idle = in.state == AppState::Idle;
    std::vector<TrayMenuItem> items;
    TrayMenuItem open = item(TrayCommand::Open, L"Открыть Зелк 1.22");
    open.isDefault = true;
    items.push_back(open);
    items.push_back(item(TrayCommand::QuickPanel, L"Быстрая панель\t" + in.quickKeyLabel));
    items.push_back(separator());

    TrayMenuItem startStop = item(TrayCommand::StartStop, startStopText(in));
    // A start can still be cancelled and a recording stopped, but while the file is being saved
    // the line is only information.
    startStop.enabled = in.state != AppState::Stopping;
    items.push_back(startStop);
    if (in.fallbackRegistered) {
        // This line only tells the user about the key: it has no command and is greyed.
        TrayMenuItem fallback =
            item(TrayCommand::None, L"Запасная клавиша записи\tCtrl + Shift + F9");
        fallback.enabled = false;
        items.push_back(fallback);
    }
    if (in.autoRecord) {
        items.push_back(item(TrayCommand::EndAutoRecord, L"Отключить автозапись игры"));
    }
    items.push_back(item(TrayCommand::Folder, L"Папка с записями"));
    items.push_back(check(TrayCommand::Autostart, L"Автозапуск с Windows", in.autostart));
    items.push_back(check(TrayCommand::GameShortcuts, L"Дополнительная обработка клавиш в играх",
                          in.gameShortcuts));

    TrayMenuItem gameButton = item(TrayCommand::None, kTrayGameButtonMenu);
    const struct {
        TrayCommand id;
        const wchar_t* text;
    } modes[] = {{TrayCommand::GameButtonGames, L"В играх"},
                 {TrayCommand::GameButtonAll, L"Во всех окнах"},
                 {TrayCommand::GameButtonOff, L"Выключить"}};
    for (const auto& mode : modes) {
        TrayMenuItem choice =
            check(mode.id, mode.text,
                  commandId(mode.id) == commandId(TrayCommand::GameButtonOff) + in.gameButtonMode);
        choice.radio = true;
        gameButton.submenu.push_back(choice);
    }
    items.push_back(gameButton);

    TrayMenuItem compatible =
        check(TrayCommand::CompatibleCapture, L"Совместимый захват (GDI)", in.compatibleCapture);
    // The capture method can be switched only while nothing is recorded and no game is waited for;
    // trayChoice tests the same condition again.
    compatible.enabled = idle && !in.gameWait;
    items.push_back(compatible);
    items.push_back(check(TrayCommand::KeySounds, L"Звук старта и сохранения", in.keySounds));
    items.push_back(separator());

    items.push_back(check(TrayCommand::AutoUpdateCheck, L"Проверять обновления автоматически",
                          in.autoUpdateCheck));
    TrayMenuItem update =
        item(TrayCommand::Update,
             in.knownUpdateVersion.empty() ? L"Проверить обновления…" : L"Обновить…");
    update.enabled = idle && !in.updateJobRuns;
    items.push_back(update);
    items.push_back(separator());
    // Only the wording depends on the state; the command is Exit in both cases.
    items.push_back(item(TrayCommand::Exit, idle ? L"Выйти" : L"Сохранить и выйти"));
    return items;
}

TrayChoice trayChoice(TrayCommand id, AppState shown, AppState now, bool gameWaitNow) {
    const bool idleNow = now == AppState::Idle;
    switch (id) {
        case TrayCommand::Open:
            return {TrayAction::ShowMainWindow};
        case TrayCommand::QuickPanel:
            return {TrayAction::ToggleQuickPanel};
        case TrayCommand::StartStop:
            // The line is judged by the wording the user saw. Opened while recording and now idle,
            // the recording has already ended, so nothing happens. Opened while idle and now
            // recording, the click meant a start and must not stop it. A menu opened while
            // starting offered to cancel, which is also RequestStop.
            if (shown != AppState::Idle) {
                return {idleNow ? TrayAction::None : TrayAction::RequestStop};
            }
            return {idleNow ? TrayAction::StartRecording : TrayAction::None};
        case TrayCommand::EndAutoRecord:
            return {TrayAction::EndAutoRecord};
        case TrayCommand::Folder:
            return {TrayAction::OpenFolder};
        case TrayCommand::Autostart:
            return {TrayAction::ToggleAutostart};
        case TrayCommand::GameShortcuts:
            return {TrayAction::ToggleGameShortcuts};
        case TrayCommand::GameButtonOff:
        case TrayCommand::GameButtonGames:
        case TrayCommand::GameButtonAll:
            // Takes the mode back out of the id: GameButtonAll gives 22 - 20 = 2.
            return {TrayAction::SetGameButtonMode,
                    commandId(id) - commandId(TrayCommand::GameButtonOff)};
        case TrayCommand::CompatibleCapture:
            // The line was greyed by the state at opening, and a recording or a wait for a game
            // may have begun since, so the present state decides.
            return {idleNow && !gameWaitNow ? TrayAction::ToggleCompatibleCapture
                                            : TrayAction::None};
        case TrayCommand::KeySounds:
            return {TrayAction::ToggleKeySounds};
        case TrayCommand::AutoUpdateCheck:
            return {TrayAction::ToggleAutoUpdateCheck};
        case TrayCommand::Update:
            return {TrayAction::AskForUpdate};
        case TrayCommand::Exit:
            return {TrayAction::Exit};
        case TrayCommand::None:
            break;
    }
    // A menu closed without a choice, or an id outside the enum's values, ends here with the
    // action None.
    return {};
}

std::vector<PopupMenuItem> trayPopupItems(const std::vector<TrayMenuItem>& items) {
    std::vector<PopupMenuItem> popup;
    for (const TrayMenuItem& item : items) {
        PopupMenuItem entry;
        entry.id = commandId(item.id);
        entry.text = item.text;
        entry.separator = item.separator;
        entry.enabled = item.enabled;
        entry.checked = item.checked;
        entry.radio = item.radio;
        entry.isDefault = item.isDefault;
        // Converts the submenu by the same function; the recursion ends at an item whose submenu
        // is empty.
        entry.submenu = trayPopupItems(item.submenu);
        popup.push_back(std::move(entry));
    }
    return popup;
}

}  // namespace zelk
