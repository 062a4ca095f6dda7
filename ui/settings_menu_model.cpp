#include "ui/settings_menu_model.h"

#include <cstdint>

#include "ui/controller_texts.h"

namespace zelk {

namespace {

MenuEntry command(int id, const wchar_t* text, bool checked) {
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
    int id;
    const wchar_t* text;
    int value;
};

template <std::size_t N>
MenuEntry radioSubmenu(const wchar_t* text, const RadioChoice (&choices)[N], int checked) {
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

constexpr RadioChoice kScaleChoices[] = {
    {20, L"Маленький · 80%", 80}, {21, L"Обычный · 100%", 100}, {22, L"Большой · 125%", 125}};
// The entries name the transparency; the stored value is the opacity.
constexpr RadioChoice kAlphaChoices[] = {
    {30, L"0%", 100}, {31, L"5%", 95}, {32, L"25%", 75}, {33, L"45%", 55}};
constexpr RadioChoice kPositionChoices[] = {
    {40, L"Сверху по центру", 0}, {41, L"Слева вверху", 1}, {42, L"Справа вверху", 2},
    {43, L"Слева внизу", 3},      {44, L"Справа внизу", 4}, {45, L"Как после перетаскивания", 5}};

template <std::size_t N>
const RadioChoice* findChoice(const RadioChoice (&choices)[N], int id) {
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

// DoubleWheel (11) and ExclusiveGameKey (10) show checked only together
// with GameShortcuts; choosing one sets the opposite of what it showed.
void chooseGameOption(SettingsMenuState& state, SettingsMenuPlatform& platform, bool& value,
                      const wchar_t* name) {
    AppSettings& s = state.settings;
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
    if (!state.ffmpegPath.empty()) {
        state.ffmpegPath.clear();
        return;
    }
    if (!platform.confirm(kQuestionNvenc)) {
        return;
    }
    const std::optional<std::wstring> chosen = platform.chooseFfmpegFile();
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

bool setIndicatorValue(int id, SettingsMenuState& state, SettingsMenuPlatform& platform) {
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

int scaleRadioId(int islandScale) {
    return islandScale == 80 ? 20 : islandScale == 100 ? 21 : 22;
}

int alphaRadioId(int islandAlpha) {
    switch (islandAlpha) {
        case 100:
            return 30;
        case 95:
            return 31;
        case 75:
            return 32;
        default:
            return 33;
    }
}

int positionRadioId(int islandPos) {
    return 40 + islandPos;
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
    menu.push_back(command(12, L"Экорежим · GDI, 540p, 15 к/с", s.eco));
    menu.push_back(command(13, L"Снижать нагрузку при падении FPS", s.adaptive));
    menu.push_back(indicator);
    menu.push_back(separator());
    menu.push_back(command(1, L"Тёмная тема", s.darkMode));
    menu.push_back(command(14, L"Фото на фоне…", pictureLoaded));
    if (pictureLoaded) {
        menu.push_back(command(15, L"Убрать фото", false));
    }
    menu.push_back(command(8, L"Копировать файл после записи", s.autoCopy));
    menu.push_back(command(2, L"Сжимать при копировании в Telegram", s.autoCompress));
    menu.push_back(
        command(11, L"Двойное нажатие колеса в игре — запись", s.doubleWheel && s.gameShortcuts));
    menu.push_back(command(10, L"Клавиша записи только для «Зелка» в играх",
                           s.exclusiveGameKey && s.gameShortcuts));
    menu.push_back(command(9, L"Экономия памяти при захвате (GDI)", s.compatibleCapture));
    menu.push_back(command(3, L"Аппаратное кодирование MP4 (Windows)", s.hardware));
    menu.push_back(command(4, L"NVIDIA NVENC · запись и экспорт…", ffmpegPathSet));
    menu.push_back(separator());
    menu.push_back(command(5, L"Скрывать уведомления «Зелка»", s.quiet));
    menu.push_back(command(6, L"Закрывать правый нижний угол в видео", s.mask));
    menu.push_back(command(7, L"«Не беспокоить» в Windows…", false));
    return menu;
}

bool isFfmpegFileName(const std::wstring& path) {
    const std::wstring name = fileNameOf(path);
    const std::wstring wanted = L"ffmpeg.exe";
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

void applySettingsCommand(int id, SettingsMenuState& state, SettingsMenuPlatform& platform) {
    AppSettings& s = state.settings;
    if (setIndicatorValue(id, state, platform)) {
        return;
    }
    switch (id) {
        case 12:
            if (state.replayRuns) {
                platform.inform(kMessageReplayFirst);
                return;
            }
            flip(state, s.eco, L"Eco");
            return;
        case 13:
            flip(state, s.adaptive, L"Adaptive");
            return;
        case 1:
            flip(state, s.darkMode, L"DarkMode");
            platform.applyTheme(s.darkMode);
            platform.invalidateMainWindow();
            return;
        case 14: {
            const std::optional<std::wstring> path = platform.choosePictureFile();
            if (path && platform.usePicture(*path)) {
                platform.invalidateMainWindow();
            }
            return;
        }
        case 15:
            platform.removePicture();
            platform.invalidateMainWindow();
            return;
        case 8:
            flip(state, s.autoCopy, L"AutoCopy");
            return;
        case 2:
            flip(state, s.autoCompress, L"AutoCompress");
            return;
        case 11:
            chooseGameOption(state, platform, s.doubleWheel, L"DoubleWheel");
            return;
        case 10:
            chooseGameOption(state, platform, s.exclusiveGameKey, L"ExclusiveGameKey");
            return;
        case 9:
            if (state.replayRuns || !state.idle) {
                platform.inform(kMessageStopCaptureFirst);
                return;
            }
            flip(state, s.compatibleCapture, L"CompatibleCapture");
            return;
        case 3:
            flip(state, s.hardware, L"Hardware");
            if (!s.hardware) {
                state.ffmpegPath.clear();
            }
            return;
        case 4:
            chooseNvenc(state, platform);
            return;
        case 5:
            flip(state, s.quiet, L"Quiet");
            if (s.quiet) {
                platform.hideNotice();
            }
            return;
        case 6:
            chooseMask(state, platform);
            return;
        case 7:
            platform.openNotificationSettings();
            return;
        default:
            return;
    }
}

}  // namespace zelk
