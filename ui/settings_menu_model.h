#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "settings/key_value_store.h"
#include "ui/popup_menu_model.h"

namespace zelk {

// The settings popup menu of the panel's "Настройки" button: its entries as
// data, and what choosing each of them does.

// The menu's commands by their menu item ids; the indicator's three radio
// groups are runs of ids (size 20…22, transparency 30…33, place 40 + IslandPos).
enum class SettingsCommand : int {
    None = 0,  // dismissed
    DarkMode = 1,
    AutoCompress = 2,
    Hardware = 3,
    Nvenc = 4,
    Quiet = 5,
    Mask = 6,
    DoNotDisturb = 7,
    AutoCopy = 8,
    CompatibleCapture = 9,
    ExclusiveGameKey = 10,
    DoubleWheel = 11,
    Eco = 12,
    Adaptive = 13,
    Picture = 14,
    RemovePicture = 15,
    ScaleSmall = 20,
    ScaleNormal = 21,
    ScaleLarge = 22,
    Transparency0 = 30,
    Transparency5 = 31,
    Transparency25 = 32,
    Transparency45 = 33,
    PositionTop = 40,
    PositionTopLeft = 41,
    PositionTopRight = 42,
    PositionBottomLeft = 43,
    PositionBottomRight = 44,
    PositionDragged = 45,
};

constexpr int commandId(SettingsCommand command) {
    return static_cast<int>(command);
}

enum class MenuEntryKind { Command, Separator, Submenu };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Command;
    SettingsCommand id = SettingsCommand::None;  // None for separators and submenus
    std::wstring text;
    bool checked = false;
    // Submenus: their entries; a radio submenu shows one radio check on
    // `radioChecked` among the ids `radioFirst` … `radioLast`.
    std::vector<MenuEntry> entries;
    bool radio = false;
    SettingsCommand radioFirst = SettingsCommand::None;
    SettingsCommand radioLast = SettingsCommand::None;
    SettingsCommand radioChecked = SettingsCommand::None;
};

// The menu for the current settings, top to bottom. "Убрать фото" is present
// only while a picture is loaded.
std::vector<MenuEntry> settingsMenuEntries(const AppSettings& settings, bool pictureLoaded,
                                           bool ffmpegPathSet);

// The same menu as popup items: the radio submenus carry their radio mark on
// the checked entry.
std::vector<PopupMenuItem> settingsPopupItems(const std::vector<MenuEntry>& entries);

// The radio check of each indicator submenu for a stored value.
SettingsCommand scaleRadioId(int islandScale);  // 80, 100 and else large
SettingsCommand alphaRadioId(int islandAlpha);  // 100, 95, 75 and else 55 (45 %)
SettingsCommand positionRadioId(int islandPos);

// What the settings menu needs from the platform.
class SettingsMenuPlatform {
public:
    virtual ~SettingsMenuPlatform() = default;
    // Message boxes of the main window: MB_ICONINFORMATION, MB_ICONWARNING,
    // and MB_ICONINFORMATION | MB_OKCANCEL (true only for OK).
    virtual void inform(const std::wstring& text) = 0;
    virtual void warn(const std::wstring& text) = 0;
    virtual bool confirm(const std::wstring& text) = 0;
    // The file choices; nothing when cancelled.
    virtual std::optional<std::wstring> choosePictureFile() = 0;
    virtual std::optional<std::wstring> chooseFfmpegFile() = 0;
    virtual bool isUncPath(const std::wstring& path) = 0;
    // Decodes and scales the picture; when that succeeds it replaces the
    // cached one and is stored as Wallpaper, else the refusal is shown and
    // nothing changes. False when refused.
    virtual bool usePicture(const std::wstring& path) = 0;
    // Drops the cached picture and stores an empty Wallpaper.
    virtual void removePicture() = 0;
    // Starts ffmpeg with the NVENC test arguments; true when it encoded the
    // test frame in time.
    virtual bool testNvenc(const std::wstring& ffmpeg) = 0;
    virtual void applyTheme(bool dark) = 0;
    virtual void hideIndicator() = 0;
    virtual void hideNotice() = 0;
    virtual void stopGameKeyThread() = 0;
    virtual void invalidateMainWindow() = 0;
    virtual void openNotificationSettings() = 0;
};

// The state the commands read and change.
struct SettingsMenuState {
    AppSettings& settings;
    std::wstring& ffmpegPath;  // in memory only, never stored
    KeyValueStore& store;
    bool replayRuns = false;
    bool idle = true;
};

// Applies one chosen command (None, or an id of no command: nothing).
void applySettingsCommand(SettingsCommand id, SettingsMenuState& state,
                          SettingsMenuPlatform& platform);

// The chosen program must be named "ffmpeg.exe" (any case).
bool isFfmpegFileName(const std::wstring& path);

constexpr const wchar_t* kMessageReplayFirst = L"Сначала отключите буфер последних 60 секунд.";
constexpr const wchar_t* kMessageStopCaptureFirst = L"Сначала завершите запись и отключите буфер.";
constexpr const wchar_t* kMessageReplayOffFirst = L"Сначала отключите буфер.";
constexpr const wchar_t* kQuestionNvenc =
    L"Для прямого вызова NVENC выберите доверенный ffmpeg.exe с поддержкой h264_nvenc. Программа "
    L"проверит кодирование тестового кадра. До выхода из «Зелка» FFmpeg будет получать видео и "
    L"выбранный звук при записи MP4 и работать при экспорте.";
constexpr const wchar_t* kMessageNvencFailed =
    L"Тест NVENC не пройден. Проверьте драйвер NVIDIA и поддержку h264_nvenc в FFmpeg. Для MP4 "
    L"остаётся кодировщик Windows.";
constexpr const wchar_t* kQuestionMask =
    L"Чёрная маска закроет нижние 480 × 360 пикселей справа, включая часть игры. Уведомления в "
    L"других местах могут остаться видны.";

// The file dialogs' filters.
constexpr const wchar_t* kPictureFilterName = L"Фото (*.jpg, *.jpeg, *.png)";
constexpr const wchar_t* kPictureFilterPattern = L"*.jpg;*.jpeg;*.png";
constexpr const wchar_t* kFfmpegFilterName = L"FFmpeg";
constexpr const wchar_t* kFfmpegFilterPattern = L"ffmpeg.exe";
constexpr const wchar_t* kNotificationSettings = L"ms-settings:notifications";

}  // namespace zelk
