/*
 * Turns raw stored values into values the program can use, and writes some of them back. One table
 * gives each DWORD its default and reading rule; the read helpers look a name up there and pass
 * the store's answer through the rule, so a missing, mistyped or out-of-range value still ends as
 * a usable one. Loading fills an AppSettings in two separate parts. The remaining functions
 * compute labels, colours and picture geometry from their arguments alone and touch neither the
 * store nor a file.
 */
#include "settings/app_settings.h"

#include <algorithm>

namespace zelk {

const std::vector<DwordSetting>& dwordSettings() {
    using enum Normalise;
    // Built on the first call and kept until exit, so references to its rows stay valid. A
    // fallback is returned without passing through its rule, so it has to lie within low … high
    // itself.
    static const std::vector<DwordSetting> table = {
        {L"AutoUpdateCheck", 1, OnOff, 0, 1},
        {L"KeySounds", 1, OnOff, 0, 1},
        {L"Sound", 1, OnOff, 0, 1},
        {L"Mic", 0, OnOff, 0, 1},
        {L"Cursor", 1, OnOff, 0, 1},
        {L"Quality", 0, IgnoreAbove, 0, 3},
        {L"DoubleWheel", 0, OnOff, 0, 1},
        {L"ExclusiveGameKey", 1, OnOff, 0, 1},
        {L"GameShortcuts", 1, OnOff, 0, 1},
        {L"GameButtonMode", 1, OtherToDefault, 0, 2},
        {L"Eco", 0, OnOff, 0, 1},
        {L"Adaptive", 1, OnOff, 0, 1},
        {L"IslandScale", 100, Clamp, 80, 125},
        {L"IslandAlpha", 95, Clamp, 55, 100},
        {L"IslandPos", 0, CapAt, 0, 5},
        {L"IslandX", 500, CapAt, 0, 1000},
        {L"IslandY", 0, CapAt, 0, 1000},
        {L"CompatibleCapture", 1, OnOff, 0, 1},
        {L"DarkMode", 0, OnOff, 0, 1},
        {L"AutoCopy", 1, OnOff, 0, 1},
        {L"Quiet", 0, OnOff, 0, 1},
        {L"AutoCompress", 0, OnOff, 0, 1},
        {L"Hardware", 1, OnOff, 0, 1},
        {L"Mask", 0, OnOff, 0, 1},
    };
    return table;
}

const DwordSetting& dwordSetting(const std::wstring& name) {
    // The comparison is exact and case-sensitive: a name must be spelled as in the table.
    for (const DwordSetting& setting : dwordSettings()) {
        if (name == setting.name) {
            return setting;
        }
    }
    // Only the program's own names are asked for; an unknown one reads as off.
    static const DwordSetting unknown{L"", 0, Normalise::OnOff, 0, 1};
    return unknown;
}

std::uint32_t normalise(const DwordSetting& setting, std::optional<std::uint32_t> raw) {
    if (!raw) {
        return setting.fallback;
    }
    const std::uint32_t value = *raw;
    // Quality 7 becomes its default 0, GameButtonMode 3 its default 1, IslandScale 300 becomes 125
    // and 10 becomes 80, IslandPos 9 becomes 5.
    switch (setting.rule) {
        case Normalise::OnOff:
            return value != 0 ? 1 : 0;
        case Normalise::IgnoreAbove:
            // The low bound is not looked at here or in CapAt; the rows with these rules have low
            // 0, which an unsigned value cannot go below.
            return value > setting.high ? setting.fallback : value;
        case Normalise::OtherToDefault:
            return value < setting.low || value > setting.high ? setting.fallback : value;
        case Normalise::Clamp:
            // std::clamp requires low <= high, so a new row must keep that order.
            return std::clamp(value, setting.low, setting.high);
        case Normalise::CapAt:
            return std::min(value, setting.high);
    }
    return setting.fallback;
}

std::uint32_t readSetting(KeyValueStore& store, const std::wstring& name) {
    return normalise(dwordSetting(name), store.readDword(name));
}

bool readOnOff(KeyValueStore& store, const std::wstring& name) {
    return readSetting(store, name) != 0;
}

bool writeOnOff(KeyValueStore& store, const std::wstring& name, bool on) {
    return store.writeDword(name, on ? 1 : 0);
}

void loadSettings(KeyValueStore& store, AppSettings& s) {
    auto on = [&store](const wchar_t* name) { return readOnOff(store, name); };
    // The cast cannot overflow: the largest bound among the rows read this way is 1000.
    auto number = [&store](const wchar_t* name) {
        return static_cast<int>(readSetting(store, name));
    };
    s.autoUpdateCheck = on(L"AutoUpdateCheck");
    s.keySounds = on(L"KeySounds");
    s.sound = on(L"Sound");
    s.mic = on(L"Mic");
    s.cursor = on(L"Cursor");
    s.quality = number(L"Quality");
    s.doubleWheel = on(L"DoubleWheel");
    s.exclusiveGameKey = on(L"ExclusiveGameKey");
    s.gameShortcuts = on(L"GameShortcuts");
    s.gameButtonMode = number(L"GameButtonMode");
    s.eco = on(L"Eco");
    s.adaptive = on(L"Adaptive");
    s.islandScale = number(L"IslandScale");
    s.islandAlpha = number(L"IslandAlpha");
    s.islandPos = number(L"IslandPos");
    s.islandX = number(L"IslandX");
    s.islandY = number(L"IslandY");
    s.compatibleCapture = on(L"CompatibleCapture");
    // A name that does not fit the limit is not read and ends up empty, just like a missing one.
    s.monitor = store.readString(L"Monitor", kMonitorNameUnits).value_or(L"");
}

void loadStartupSettings(KeyValueStore& store, AppSettings& s) {
    s.autoCopy = readOnOff(store, L"AutoCopy");
    s.quiet = readOnOff(store, L"Quiet");
    s.autoCompress = readOnOff(store, L"AutoCompress");
    s.hardware = readOnOff(store, L"Hardware");
    s.mask = readOnOff(store, L"Mask");
}

void saveSettings(KeyValueStore& store, const AppSettings& s, bool haveMonitors,
                  const std::wstring& selectedMonitorName) {
    // Write failures are ignored: the values stay in memory until exit.
    writeOnOff(store, L"AutoUpdateCheck", s.autoUpdateCheck);
    writeOnOff(store, L"KeySounds", s.keySounds);
    writeOnOff(store, L"Sound", s.sound);
    writeOnOff(store, L"Mic", s.mic);
    writeOnOff(store, L"Cursor", s.cursor);
    // Written without a range check; the reading rule repairs a bad value later, as -1 is stored
    // as 4294967295 and read back as 0.
    store.writeDword(L"Quality", static_cast<std::uint32_t>(s.quality));
    // With no monitors listed the stored name stays, so the earlier choice is not overwritten by
    // an empty one.
    if (haveMonitors) {
        store.writeString(L"Monitor", selectedMonitorName);
    }
}

const wchar_t* qualityLabel(int quality) {
    static const wchar_t* const labels[kQualityCount] = {
        L"MP4  ·  1080p  ·  30 к/с",
        L"MP4  ·  720p  ·  30 к/с",
        L"MP4  ·  720p  ·  15 к/с",
        L"AVI  ·  720p  ·  15 к/с",
    };
    // An index outside the array falls back to the first label.
    return labels[quality >= 0 && quality < kQualityCount ? quality : 0];
}

std::wstring qualityValueText(int quality, bool eco) {
    if (eco) {
        // Economy mode shows the same size and rate for every preset; only the container differs,
        // AVI for preset 3 and MP4 otherwise.
        return quality == 3 ? L"Эко · AVI · 540p · 15 к/с" : L"Эко · MP4 · 540p · 15 к/с";
    }
    return qualityLabel(quality);
}

const BackgroundColours& backgroundColours(bool dark) {
    static const BackgroundColours light{0xFFD9ECFF, 0xFFFCE6F3, 0xC3F6F4F1};
    static const BackgroundColours darkColours{0xFF132344, 0xFF281735, 0xC8080A13};
    return dark ? darkColours : light;
}

bool pictureAcceptable(std::uint64_t width, std::uint64_t height) {
    // Divided rather than multiplied, so that no product can wrap around.
    return width > 0 && height > 0 && width <= kPictureMaxPixels / height;
}

SourceRect coverSource(int width, int height) {
    // The scale is picture pixels per target pixel, and the smaller ratio keeps the cut inside the
    // picture. For 1920 × 1080 the ratios are 6 and 2.25, so the cut is 720 × 1080 starting at x =
    // 600, y = 0.
    const float s = std::min(static_cast<float>(width) / kPictureWidth,
                             static_cast<float>(height) / kPictureHeight);
    const float w = kPictureWidth * s;
    const float h = kPictureHeight * s;
    return {(width - w) / 2, (height - h) / 2, w, h};
}

std::wstring backgroundPicturePath(const std::optional<std::wstring>& wallpaper,
                                   const std::wstring& programFolder, wchar_t separator) {
    // A stored empty string is returned as it is and so switches the picture off; only a missing
    // value leads to the default file.
    if (wallpaper) {
        return *wallpaper;
    }
    if (programFolder.empty()) {
        return {};
    }
    std::wstring path = programFolder;
    if (path.back() != separator) {
        path += separator;
    }
    return path + L"Zelk-background.png";
}

}  // namespace zelk
