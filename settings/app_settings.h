#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/theme_colours.h"
#include "settings/key_value_store.h"

namespace zelk {

// The program's settings in memory, loaded once at start-up and owned by the
// UI thread.
struct AppSettings {
    bool autoUpdateCheck = true;
    bool keySounds = true;
    bool sound = true;
    bool mic = false;
    bool cursor = true;
    int quality = 0;
    std::wstring monitor;  // device name read from the store, empty when none
    bool doubleWheel = false;
    bool exclusiveGameKey = true;
    bool gameShortcuts = true;
    int gameButtonMode = 1;
    bool eco = false;
    bool adaptive = true;
    int islandScale = 100;
    int islandAlpha = 95;
    int islandPos = 0;
    int islandX = 500;
    int islandY = 0;
    bool compatibleCapture = true;
    bool darkMode = false;
    bool autoCopy = true;
    bool quiet = false;
    bool autoCompress = false;
    bool hardware = true;
    bool mask = false;
};

// How a stored DWORD becomes the value the program uses.
enum class Normalise {
    OnOff,           // nonzero is on
    IgnoreAbove,     // above `high` the default is used
    OtherToDefault,  // outside low … high the default is used
    Clamp,           // clamped to low … high
    CapAt,           // above `high` becomes `high`
};

struct DwordSetting {
    const wchar_t* name;
    std::uint32_t fallback;
    Normalise rule;
    std::uint32_t low;
    std::uint32_t high;
};

// Every DWORD value of the store with its default and reading rule.
const std::vector<DwordSetting>& dwordSettings();
const DwordSetting& dwordSetting(const std::wstring& name);

// The normalised value of a raw stored one (nullopt = missing or wrong type).
std::uint32_t normalise(const DwordSetting& setting, std::optional<std::uint32_t> raw);
std::uint32_t readSetting(KeyValueStore& store, const std::wstring& name);
bool readOnOff(KeyValueStore& store, const std::wstring& name);
// On/off values are written as 0 or 1; false when the write failed.
bool writeOnOff(KeyValueStore& store, const std::wstring& name, bool on);

constexpr std::size_t kMonitorNameUnits = 64;  // 63 characters and the terminator
constexpr std::size_t kPathUnits = 260;

// Reads every DWORD setting except DarkMode and the five read at start-up
// (AutoCopy, Quiet, AutoCompress, Hardware, Mask), then Monitor.
void loadSettings(KeyValueStore& store, AppSettings& settings);
// AutoCopy, Quiet, AutoCompress, Hardware and Mask.
void loadStartupSettings(KeyValueStore& store, AppSettings& settings);
// Writes AutoUpdateCheck, KeySounds, Sound, Mic, Cursor, Quality and, when
// the monitor list is not empty, Monitor = the selected monitor's name.
void saveSettings(KeyValueStore& store, const AppSettings& settings, bool haveMonitors,
                  const std::wstring& selectedMonitorName);

// The recordings folder value: an absolute path of an existing directory.
// `isAbsolute` and `isDirectory` are the platform's checks.
template <typename IsAbsolute, typename IsDirectory>
std::optional<std::wstring> storedVideosFolder(KeyValueStore& store, IsAbsolute isAbsolute,
                                               IsDirectory isDirectory) {
    std::optional<std::wstring> value = store.readString(L"Videos", kPathUnits);
    if (!value || value->empty() || !isAbsolute(*value) || !isDirectory(*value)) {
        return std::nullopt;
    }
    return value;
}

// The quality presets' labels (what each preset records is the engine's
// applyQualityPreset).
constexpr int kQualityCount = 4;
const wchar_t* qualityLabel(int quality);
// The quality row's value: the preset's label, or the economy label.
std::wstring qualityValueText(int quality, bool eco);

// The panel background without a picture (#AARRGGBB), and the veil over one.
struct BackgroundColours {
    std::uint32_t gradientFrom;
    std::uint32_t gradientTo;
    std::uint32_t veil;
};
const BackgroundColours& backgroundColours(bool dark);

// The background picture.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 480;
constexpr std::uint64_t kPictureMaxPixels = 32'000'000;
bool pictureAcceptable(std::uint64_t width, std::uint64_t height);
constexpr const wchar_t* kMessagePictureRefused = L"Выберите фото JPG или PNG до 32 мегапикселей.";

struct SourceRect {
    float x;
    float y;
    float width;
    float height;
};
// The centred part of a width × height picture that covers 320 × 480.
SourceRect coverSource(int width, int height);

// Which file the background comes from: the Wallpaper value when stored
// (empty = no picture), else "Zelk-background.png" in the program's folder.
// Empty result = no picture.
std::wstring backgroundPicturePath(const std::optional<std::wstring>& wallpaper,
                                   const std::wstring& programFolder, wchar_t separator);

}  // namespace zelk
