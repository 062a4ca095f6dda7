/*
 * Describes the tray menu as plain data and decides what a picked entry does, without touching any
 * window. trayMenuItems turns a snapshot of the inputs into an ordered list; after the menu
 * closes, the chosen id goes to trayChoice together with the state then and now. The two are tied
 * by the command ids, and entries that are not commands have id 0, which trayChoice answers with
 * no action.
 */
#include "overlays/tray_menu_model.h"

namespace zelk {

namespace {

TrayMenuItem item(int id, std::wstring text) {
    TrayMenuItem entry;
    entry.id = id;
    entry.text = std::move(text);
    return entry;
}

TrayMenuItem check(int id, std::wstring text, bool checked) {
    TrayMenuItem entry = item(id, std::move(text));
    entry.checked = checked;
    return entry;
}

TrayMenuItem separator() {
    TrayMenuItem entry;
    entry.separator = true;
    return entry;
}

// Windows menus show the part after a tab as a right-hand shortcut column, so a key is appended
// only when it is registered.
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
    // Stopping leaves the switch and lands here; trayMenuItems greys the entry in that state.
    return L"Сохранение…";
}

}  // namespace

std::vector<TrayMenuItem> trayMenuItems(const TrayMenuInputs& in) {
    const bool idle = in.state == AppState::Idle;
    std::vector<TrayMenuItem> items;
    TrayMenuItem open = item(kTrayOpen, L"Открыть Зелк 1.22");
    // push_back copies the entry, so its flags have to be set before.
    open.isDefault = true;
    items.push_back(open);
    items.push_back(item(kTrayQuickPanel, L"Быстрая панель\t" + in.quickKeyLabel));
    items.push_back(separator());

    TrayMenuItem startStop = item(kTrayStartStop, startStopText(in));
    startStop.enabled = in.state != AppState::Stopping;
    items.push_back(startStop);
    if (in.fallbackRegistered) {
        // Only informs: it is disabled and has id 0, so it cannot lead to an action.
        TrayMenuItem fallback = item(0, L"Запасная клавиша записи\tCtrl + Shift + F9");
        fallback.enabled = false;
        items.push_back(fallback);
    }
    if (in.autoRecord) {
        items.push_back(item(kTrayEndAutoRecord, L"Отключить автозапись игры"));
    }
    items.push_back(item(kTrayFolder, L"Папка с записями"));
    items.push_back(check(kTrayAutostart, L"Автозапуск с Windows", in.autostart));
    items.push_back(
        check(kTrayGameShortcuts, L"Дополнительная обработка клавиш в играх", in.gameShortcuts));

    TrayMenuItem gameButton = item(0, kTrayGameButtonMenu);
    const struct {
        int id;
        const wchar_t* text;
    } modes[] = {{kTrayGameButtonGames, L"В играх"},
                 {kTrayGameButtonAll, L"Во всех окнах"},
                 {kTrayGameButtonOff, L"Выключить"}};
    // The ids are kTrayGameButtonOff plus the mode, so mode 1 marks id 21; a mode outside 0 to 2
    // leaves all three unmarked.
    for (const auto& mode : modes) {
        TrayMenuItem choice =
            check(mode.id, mode.text, mode.id == kTrayGameButtonOff + in.gameButtonMode);
        choice.radio = true;
        gameButton.submenu.push_back(choice);
    }
    items.push_back(gameButton);

    TrayMenuItem compatible =
        check(kTrayCompatibleCapture, L"Совместимый захват (GDI)", in.compatibleCapture);
    // Greyed while busy or waiting for a game; trayChoice tests the same condition again, as it
    // may change while the menu is open.
    compatible.enabled = idle && !in.gameWait;
    items.push_back(compatible);
    items.push_back(check(kTrayKeySounds, L"Звук старта и сохранения", in.keySounds));
    items.push_back(separator());

    items.push_back(
        check(kTrayAutoUpdateCheck, L"Проверять обновления автоматически", in.autoUpdateCheck));
    TrayMenuItem update =
        item(kTrayUpdate, in.knownUpdateVersion.empty() ? L"Проверить обновления…" : L"Обновить…");
    update.enabled = idle && !in.updateJobRuns;
    items.push_back(update);
    items.push_back(separator());
    items.push_back(item(kTrayExit, idle ? L"Выйти" : L"Сохранить и выйти"));
    return items;
}

TrayChoice trayChoice(int id, AppState shown, AppState now, bool gameWaitNow) {
    const bool idleNow = now == AppState::Idle;
    switch (id) {
        case kTrayOpen:
            return {TrayAction::ShowMainWindow};
        case kTrayQuickPanel:
            return {TrayAction::ToggleQuickPanel};
        case kTrayStartStop:
            // The label the user saw decides the meaning. Seen as Recording and now Idle gives
            // None; seen as Idle and now Recording gives None as well, not a stop.
            if (shown != AppState::Idle) {
                return {idleNow ? TrayAction::None : TrayAction::RequestStop};
            }
            return {idleNow ? TrayAction::StartRecording : TrayAction::None};
        case kTrayEndAutoRecord:
            return {TrayAction::EndAutoRecord};
        case kTrayFolder:
            return {TrayAction::OpenFolder};
        case kTrayAutostart:
            return {TrayAction::ToggleAutostart};
        case kTrayGameShortcuts:
            return {TrayAction::ToggleGameShortcuts};
        case kTrayGameButtonOff:
        case kTrayGameButtonGames:
        case kTrayGameButtonAll:
            // Undoes the offset added in the menu: id 22 gives mode 2.
            return {TrayAction::SetGameButtonMode, id - kTrayGameButtonOff};
        case kTrayCompatibleCapture:
            return {idleNow && !gameWaitNow ? TrayAction::ToggleCompatibleCapture
                                            : TrayAction::None};
        case kTrayKeySounds:
            return {TrayAction::ToggleKeySounds};
        case kTrayAutoUpdateCheck:
            return {TrayAction::ToggleAutoUpdateCheck};
        case kTrayUpdate:
            return {TrayAction::AskForUpdate};
        case kTrayExit:
            return {TrayAction::Exit};
        default:
            return {};
    }
}

}  // namespace zelk
