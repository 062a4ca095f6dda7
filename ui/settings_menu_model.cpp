#include "ui/settings_menu_model.h"

#include <cstdint>

#include "ui/controller_texts.h"

namespace zelk {

namespace {

MenuEntry command(SettingsCommand id, const wchar_t* text, bool checked) {
    MenuEntry entry;
    entry.id = id;
    entry.text = text;
    entry.checked = checked;
    return entry;
}

MenuEntry separator() {
    MenuEntry entry;
    entry.kind = MenuEntryKind::Separator;
    return entry;
}

struct RadioChoice {
    SettingsCommand id;
    const wchar_t* text;
    int value;
};

template <std::size_t N>
MenuEntry radioSubmenu(const wchar_t* text, const RadioChoice (&choices)[N],
                       SettingsCommand checked) {
    MenuEntry submenu;
    submenu.kind = MenuEntryKind::Submenu;
    submenu.text = text;
    submenu.radio = true;
    submenu.radioFirst = choices[0].id;
    submenu.radioLast = choices[N - 1].id;
    submenu.radioChecked = checked;
    for (const RadioChoice& choice : choices) {
        submenu.entries.push_back(command(choice.id, choice.text, false));
    }
    return submenu;
}

using C = SettingsCommand;

constexpr RadioChoice kScaleChoices[] = {{C::ScaleSmall, L"Маленький · 80%", 80},
                                         {C::ScaleNormal, L"Обычный · 100%", 100},
                                         {C::ScaleLarge, L"Большой · 125%", 125}};
// The entries name the transparency; the stored value is the opacity.
constexpr RadioChoice kAlphaChoices[] = {{C::Transparency0, L"0%", 100},
                                         {C::Transparency5, L"5%", 95},
                                         {C::Transparency25, L"25%", 75},
                                         {C::Transparency45, L"45%", 55}};
constexpr RadioChoice kPositionChoices[] = {{C::PositionTop, L"Сверху по центру", 0},
                                            {C::PositionTopLeft, L"Слева вверху", 1},
                                            {C::PositionTopRight, L"Справа вверху", 2},
                                            {C::PositionBottomLeft, L"Слева внизу", 3},
                                            {C::PositionBottomRight, L"Справа внизу", 4},
                                            {C::PositionDragged, L"Как после перетаскивания", 5}};

template <std::size_t N>
const RadioChoice* findChoice(const RadioChoice (&choices)[N], SettingsCommand id) {
    for (const RadioChoice& choice : choices) {
        if (choice.id == id) {
            return &choice;
        }
    }
    return nullptr;
}

void store(SettingsMenuState& state, const wchar_t* name, bool on) {
    // Write failures are ignored: the value stays in memory until exit.
    writeOnOff(state.store, name, on);
}

void flip(SettingsMenuState& state, bool& value, const wchar_t* name) {
    value = !value;
    store(state, name, value);
}

// DoubleWheel and ExclusiveGameKey show checked only together
// with GameShortcuts; choosing one sets the opposite of what it showed.
void chooseGameOption(SettingsMenuState& state, SettingsMenuPlatform& platform, bool& value,
                      const wchar_t* name) {
    AppSettings& s = state.settings;
    // With value true but GameShortcuts off, the entry showed unchecked, so value stays true and
    // the shortcuts are turned on. With both true, value becomes false and GameShortcuts stays on
    // for the other option.
    value = !(value && s.gameShortcuts);
    store(state, name, value);
    if (value) {
        s.gameShortcuts = true;
        store(state, L"GameShortcuts", true);
    }
    // The controller starts the thread again with the new settings.
    platform.stopGameKeyThread();
}

void chooseNvenc(SettingsMenuState& state, SettingsMenuPlatform& platform) {
    // A path that is already set makes this command the off switch: it is dropped without a
    // question, and Hardware stays as it is.
    if (!state.ffmpegPath.empty()) {
        state.ffmpegPath.clear();
        return;
    }
    if (!platform.confirm(kQuestionNvenc)) {
        return;
    }
    const std::optional<std::wstring> chosen = platform.chooseFfmpegFile();
    // The name and location are checked before testNvenc, so a file that fails either check is not
    // started. Such a choice, like a cancelled dialog, ends without a message.
    if (!chosen || !isFfmpegFileName(*chosen) || platform.isUncPath(*chosen)) {
        return;
    }
    if (!platform.testNvenc(*chosen)) {
        platform.warn(kMessageNvencFailed);
        return;
    }
    // Until the program exits: neither the path nor this Hardware is stored.
    state.ffmpegPath = *chosen;
    state.settings.hardware = true;
}

void chooseMask(SettingsMenuState& state, SettingsMenuPlatform& platform) {
    // Comes before both branches, so the mask can be switched neither on nor off while the replay
    // buffer runs. Only switching it on asks for confirmation.
    if (state.replayRuns) {
        platform.inform(kMessageReplayOffFirst);
        return;
    }
    if (state.settings.mask) {
        state.settings.mask = false;
        store(state, L"Mask", false);
        return;
    }
    if (platform.confirm(kQuestionMask)) {
        state.settings.mask = true;
        store(state, L"Mask", true);
    }
}

bool setIndicatorValue(SettingsCommand id, SettingsMenuState& state,
                       SettingsMenuPlatform& platform) {
    AppSettings& s = state.settings;
    const wchar_t* name = nullptr;
    int* field = nullptr;
    const RadioChoice* choice = nullptr;
    if ((choice = findChoice(kScaleChoices, id))) {
        name = L"IslandScale";
        field = &s.islandScale;
    } else if ((choice = findChoice(kAlphaChoices, id))) {
        name = L"IslandAlpha";
        field = &s.islandAlpha;
    } else if ((choice = findChoice(kPositionChoices, id))) {
        name = L"IslandPos";
        field = &s.islandPos;
    } else {
        return false;
    }
    *field = choice->value;
    state.store.writeDword(name, static_cast<std::uint32_t>(choice->value));
    // Its next show takes the new size, opacity or place.
    platform.hideIndicator();
    return true;
}

}  // namespace

SettingsCommand scaleRadioId(int islandScale) {
    return islandScale == 80 ? C::ScaleSmall : islandScale == 100 ? C::ScaleNormal : C::ScaleLarge;
}

SettingsCommand alphaRadioId(int islandAlpha) {
    switch (islandAlpha) {
        case 100:
            return C::Transparency0;
        case 95:
            return C::Transparency5;
        case 75:
            return C::Transparency25;
        default:
            return C::Transparency45;
    }
}

SettingsCommand positionRadioId(int islandPos) {
    return static_cast<SettingsCommand>(commandId(C::PositionTop) + islandPos);
}

std::vector<MenuEntry> settingsMenuEntries(const AppSettings& s, bool pictureLoaded,
                                           bool ffmpegPathSet) {
    MenuEntry indicator;
    indicator.kind = MenuEntryKind::Submenu;
    indicator.text = L"Индикатор записи";
    indicator.entries = {
        radioSubmenu(L"Размер", kScaleChoices, scaleRadioId(s.islandScale)),
        radioSubmenu(L"Прозрачность", kAlphaChoices, alphaRadioId(s.islandAlpha)),
        radioSubmenu(L"Положение", kPositionChoices, positionRadioId(s.islandPos)),
    };

    std::vector<MenuEntry> menu;
    menu.push_back(command(C::Eco, L"Экорежим · GDI, 540p, 15 к/с", s.eco));
    menu.push_back(command(C::Adaptive, L"Снижать нагрузку при падении FPS", s.adaptive));
    menu.push_back(indicator);
    menu.push_back(separator());
    menu.push_back(command(C::DarkMode, L"Тёмная тема", s.darkMode));
    menu.push_back(command(C::Picture, L"Фото на фоне…", pictureLoaded));
    if (pictureLoaded) {
        menu.push_back(command(C::RemovePicture, L"Убрать фото", false));
    }
    menu.push_back(command(C::AutoCopy, L"Копировать файл после записи", s.autoCopy));
    menu.push_back(command(C::AutoCompress, L"Сжимать при копировании в Telegram", s.autoCompress));
    menu.push_back(command(C::DoubleWheel, L"Двойное нажатие колеса в игре — запись",
                           s.doubleWheel && s.gameShortcuts));
    menu.push_back(command(C::ExclusiveGameKey, L"Клавиша записи только для «Зелка» в играх",
                           s.exclusiveGameKey && s.gameShortcuts));
    menu.push_back(
        command(C::CompatibleCapture, L"Экономия памяти при захвате (GDI)", s.compatibleCapture));
    menu.push_back(command(C::Hardware, L"Аппаратное кодирование MP4 (Windows)", s.hardware));
    menu.push_back(command(C::Nvenc, L"NVIDIA NVENC · запись и экспорт…", ffmpegPathSet));
    menu.push_back(separator());
    menu.push_back(command(C::Quiet, L"Скрывать уведомления «Зелка»", s.quiet));
    menu.push_back(command(C::Mask, L"Закрывать правый нижний угол в видео", s.mask));
    menu.push_back(command(C::DoNotDisturb, L"«Не беспокоить» в Windows…", false));
    return menu;
}

bool isFfmpegFileName(const std::wstring& path) {
    const std::wstring name = fileNameOf(path);
    const std::wstring wanted = L"ffmpeg.exe";
    // Equal lengths keep wanted[i] in range below. Only A to Z are folded, so the result doesn't
    // depend on the locale: "FFmpeg.EXE" matches, "ffmpeg" doesn't.
    if (name.size() != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (c != wanted[i]) {
            return false;
        }
    }
    return true;
}

void applySettingsCommand(SettingsCommand id, SettingsMenuState& state,
                          SettingsMenuPlatform& platform) {
    AppSettings& s = state.settings;
    if (setIndicatorValue(id, state, platform)) {
        return;
    }
    switch (id) {
        case C::Eco:
            if (state.replayRuns) {
                platform.inform(kMessageReplayFirst);
                return;
            }
            flip(state, s.eco, L"Eco");
            return;
        case C::Adaptive:
            flip(state, s.adaptive, L"Adaptive");
            return;
        case C::DarkMode:
            flip(state, s.darkMode, L"DarkMode");
            platform.applyTheme(s.darkMode);
            platform.invalidateMainWindow();
            return;
        case C::Picture: {
            const std::optional<std::wstring> path = platform.choosePictureFile();
            if (path && platform.usePicture(*path)) {
                platform.invalidateMainWindow();
            }
            return;
        }
        case C::RemovePicture:
            platform.removePicture();
            platform.invalidateMainWindow();
            return;
        case C::AutoCopy:
            flip(state, s.autoCopy, L"AutoCopy");
            return;
        case C::AutoCompress:
            flip(state, s.autoCompress, L"AutoCompress");
            return;
        case C::DoubleWheel:
            chooseGameOption(state, platform, s.doubleWheel, L"DoubleWheel");
            return;
        case C::ExclusiveGameKey:
            chooseGameOption(state, platform, s.exclusiveGameKey, L"ExclusiveGameKey");
            return;
        case C::CompatibleCapture:
            if (state.replayRuns || !state.idle) {
                platform.inform(kMessageStopCaptureFirst);
                return;
            }
            flip(state, s.compatibleCapture, L"CompatibleCapture");
            return;
        case C::Hardware:
            flip(state, s.hardware, L"Hardware");
            if (!s.hardware) {
                state.ffmpegPath.clear();
            }
            return;
        case C::Nvenc:
            chooseNvenc(state, platform);
            return;
        case C::Quiet:
            flip(state, s.quiet, L"Quiet");
            if (s.quiet) {
                platform.hideNotice();
            }
            return;
        case C::Mask:
            chooseMask(state, platform);
            return;
        case C::DoNotDisturb:
            platform.openNotificationSettings();
            return;
        default:
            return;
    }
}

std::vector<PopupMenuItem> settingsPopupItems(const std::vector<MenuEntry>& entries) {
    std::vector<PopupMenuItem> items;
    for (const MenuEntry& entry : entries) {
        PopupMenuItem item;
        item.id = commandId(entry.id);
        item.text = entry.text;
        item.checked = entry.checked;
        item.separator = entry.kind == MenuEntryKind::Separator;
        if (entry.kind == MenuEntryKind::Submenu) {
            item.submenu = settingsPopupItems(entry.entries);
            if (entry.radio) {
                for (PopupMenuItem& choice : item.submenu) {
                    choice.radio = choice.id >= commandId(entry.radioFirst) &&
                                   choice.id <= commandId(entry.radioLast);
                    choice.checked = choice.id == commandId(entry.radioChecked);
                }
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace zelk
