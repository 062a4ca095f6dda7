/*
 * Checks how settings are read, normalised and saved, using a MemoryStore in place of the system's
 * storage. Loading comes in two steps, loadSettings and then loadStartupSettings, and the tests
 * pin down which values each step touches. The rest calls helpers that turn a stored value, a
 * preset number or a picture size into a folder, a label, a colour or a rectangle.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/app_settings.h"

namespace zelk {
namespace {

struct NormaliseCase {
    const wchar_t* name;
    // No value means that the entry is missing from the store, which is not the same as a stored
    // zero.
    std::optional<std::uint32_t> stored;
    std::uint32_t expected;
};

// Values out of range are treated in two ways. Sizes and positions move to the nearest limit, so
// IslandScale 200 gives 125 and 10 gives 80. Choices such as GameButtonMode and Quality fall back
// to their default, so mode 7 gives 1 and quality 4 gives 0. A missing entry gives the default as
// well.
TEST(SettingsNormalise, EveryRuleOfTheTable) {
    const NormaliseCase cases[] = {
        {L"IslandScale", 200, 125},
        {L"IslandScale", 10, 80},
        {L"IslandScale", 90, 90},
        {L"IslandScale", std::nullopt, 100},
        {L"IslandAlpha", 0, 55},
        {L"IslandAlpha", 101, 100},
        {L"IslandAlpha", 75, 75},
        {L"IslandAlpha", std::nullopt, 95},
        {L"IslandPos", 9, 5},
        {L"IslandPos", 3, 3},
        {L"IslandX", 5000, 1000},
        {L"IslandX", std::nullopt, 500},
        {L"IslandY", 1001, 1000},
        {L"IslandY", 999, 999},
        {L"GameButtonMode", 7, 1},
        {L"GameButtonMode", 0, 0},
        {L"GameButtonMode", 2, 2},
        {L"GameButtonMode", 3, 1},
        {L"Quality", 4, 0},
        {L"Quality", 3, 3},
        {L"Quality", 0xFFFFFFFF, 0},
        {L"Sound", 7, 1},
        {L"Sound", 0, 0},
        {L"Sound", std::nullopt, 1},
        {L"Mic", std::nullopt, 0},
        {L"Cursor", std::nullopt, 1},
        {L"CompatibleCapture", std::nullopt, 1},
        {L"ExclusiveGameKey", std::nullopt, 1},
        {L"Adaptive", std::nullopt, 1},
        {L"Hardware", std::nullopt, 1},
        {L"AutoCopy", std::nullopt, 1},
        {L"DarkMode", 2, 1},
        {L"Eco", std::nullopt, 0},
    };
    for (const NormaliseCase& c : cases) {
        // A new store for each case keeps an earlier value from standing in for a missing one.
        MemoryStore store;
        if (c.stored) {
            store.writeDword(c.name, *c.stored);
        }
        // The names in the table are plain ASCII, so copying them character by character makes a
        // readable narrow string for the message.
        EXPECT_EQ(readSetting(store, c.name), c.expected)
            << std::string(c.name, c.name + wcslen(c.name)) << " stored "
            << (c.stored ? std::to_string(*c.stored) : "nothing");
    }
}

TEST(SettingsNormalise, AStringWhereADwordBelongsReadsAsTheDefault) {
    MemoryStore store;
    store.writeString(L"Sound", L"0");
    store.writeString(L"Quality", L"3");
    AppSettings settings;
    // Set against the default first, so that true afterwards proves loadSettings wrote the default
    // and did not just leave the field alone.
    settings.sound = false;
    loadSettings(store, settings);
    EXPECT_TRUE(settings.sound);
    EXPECT_EQ(settings.quality, 0);
}

TEST(SettingsLoad, ReadsTheTableButLeavesDarkModeAndTheStartupFive) {
    MemoryStore store;
    for (const DwordSetting& s : dwordSettings()) {
        // Every entry gets a value unlike its default, so a field shows whether it was read: a
        // default of 0 is stored as 1, any other as 0.
        store.writeDword(s.name, s.fallback == 0 ? 1 : 0);
    }
    // These two replace the 0 or 1 from the loop with values inside their ranges, so they come
    // back unchanged.
    store.writeDword(L"IslandScale", 90);
    store.writeDword(L"Quality", 2);
    store.writeString(L"Monitor", L"\\\\.\\DISPLAY2");
    AppSettings settings;
    loadSettings(store, settings);
    EXPECT_FALSE(settings.autoUpdateCheck);
    EXPECT_TRUE(settings.mic);
    EXPECT_FALSE(settings.compatibleCapture);
    EXPECT_EQ(settings.quality, 2);
    EXPECT_EQ(settings.islandScale, 90);
    EXPECT_EQ(settings.monitor, L"\\\\.\\DISPLAY2");
    // Read elsewhere during start-up.
    EXPECT_FALSE(settings.darkMode);
    // The store holds 0 for AutoCopy, yet the field keeps its initial true, because loadSettings
    // does not read it. The second load below does.
    EXPECT_TRUE(settings.autoCopy);
    EXPECT_FALSE(settings.mask);
    loadStartupSettings(store, settings);
    EXPECT_FALSE(settings.autoCopy);
    EXPECT_TRUE(settings.quiet);
    EXPECT_TRUE(settings.autoCompress);
    EXPECT_FALSE(settings.hardware);
    EXPECT_TRUE(settings.mask);
}

TEST(SettingsLoad, AMonitorNameLongerThan63CharactersIsNotRead) {
    MemoryStore store;
    store.writeString(L"Monitor", std::wstring(63, L'x'));
    AppSettings settings;
    loadSettings(store, settings);
    EXPECT_EQ(settings.monitor.size(), 63u);
    // The same settings object is loaded again, so the empty result also shows that a name which
    // is too long clears the earlier one.
    store.writeString(L"Monitor", std::wstring(64, L'x'));
    loadSettings(store, settings);
    EXPECT_TRUE(settings.monitor.empty());
}

TEST(SettingsSave, WritesTheSevenValuesOnlyAndMonitorOnlyWithMonitors) {
    MemoryStore store;
    AppSettings settings;
    settings.sound = false;
    settings.quality = 3;
    settings.islandScale = 80;
    // With the flag false the monitor name passed in is ignored, which leaves six of the seven
    // values.
    saveSettings(store, settings, false, L"\\\\.\\DISPLAY1");
    EXPECT_EQ(store.values.size(), 6u);
    EXPECT_EQ(*store.readDword(L"Sound"), 0u);
    EXPECT_EQ(*store.readDword(L"Quality"), 3u);
    EXPECT_EQ(*store.readDword(L"AutoUpdateCheck"), 1u);
    // islandScale was changed to 80 above, but saveSettings does not write it, so no entry
    // appears.
    EXPECT_FALSE(store.readDword(L"IslandScale"));
    saveSettings(store, settings, true, L"\\\\.\\DISPLAY1");
    EXPECT_EQ(*store.readString(L"Monitor", kMonitorNameUnits), L"\\\\.\\DISPLAY1");
}

TEST(SettingsVideos, OnlyAnAbsoluteExistingFolderIsUsed) {
    // Both checks are passed in as functions, so the test needs no real disk. This one looks for a
    // colon after the drive letter; the next knows a single existing folder.
    auto absolute = [](const std::wstring& p) { return p.size() > 2 && p[1] == L':'; };
    auto directory = [](const std::wstring& p) { return p == L"C:\\Видео"; };
    struct Case {
        std::optional<std::wstring> stored;
        bool used;
    } cases[] = {{std::nullopt, false},
                 {L"", false},
                 {L"Видео", false},
                 {L"C:\\нет", false},
                 {L"C:\\Видео", true}};
    // Both checks must hold: the bare folder name fails the first, and the absolute path to a
    // folder that does not exist fails the second.
    for (const Case& c : cases) {
        MemoryStore store;
        if (c.stored) {
            store.writeString(L"Videos", *c.stored);
        }
        EXPECT_EQ(storedVideosFolder(store, absolute, directory).has_value(), c.used);
    }
}

TEST(SettingsQuality, PresetsAndTheirLabels) {
    // What each preset records: RecordingStart in the application's tests.
    EXPECT_STREQ(qualityLabel(0), L"MP4  ·  1080p  ·  30 к/с");
    EXPECT_STREQ(qualityLabel(2), L"MP4  ·  720p  ·  15 к/с");
    // There is no preset 9, so it gets the label of preset 0.
    EXPECT_STREQ(qualityLabel(9), L"MP4  ·  1080p  ·  30 к/с");
    // Eco lowers both presets to 540p and 15 frames but keeps the container of each: AVI for 3 and
    // MP4 for 1.
    EXPECT_EQ(qualityValueText(3, true), L"Эко · AVI · 540p · 15 к/с");
    EXPECT_EQ(qualityValueText(1, true), L"Эко · MP4 · 540p · 15 к/с");
    EXPECT_EQ(qualityValueText(3, false), L"AVI  ·  720p  ·  15 к/с");
}

TEST(SettingsTheme, PalettesAndBackground) {
    EXPECT_EQ(palette(false).accent, 0x0071E3u);
    EXPECT_EQ(palette(true).window, 0x0D1018u);
    EXPECT_EQ(palette(true).card, 0x1D212Cu);
    EXPECT_EQ(backgroundColours(true).veil, 0xC8080A13u);
    EXPECT_EQ(backgroundColours(false).gradientTo, 0xFFFCE6F3u);
}

TEST(SettingsPicture, LimitAndCoverScaling) {
    EXPECT_TRUE(pictureAcceptable(8000, 4000));  // exactly 32 000 000
    // One more column gives 32 004 000 pixels, just over the limit.
    EXPECT_FALSE(pictureAcceptable(8001, 4000));
    EXPECT_FALSE(pictureAcceptable(0, 10));
    // The product is 2^64, which wraps to 0 in 64 bits, so comparing the bare product with the
    // limit would not notice the size.
    EXPECT_FALSE(pictureAcceptable(0x100000000ull, 0x100000000ull));
    // The target is 320 by 480: 1920 / 320 = 6 and 1080 / 480 = 2.25. The smaller scale gives a
    // source of 720 by 1080, centred at x = (1920 - 720) / 2 = 600.
    const SourceRect wide = coverSource(1920, 1080);  // s = min(6, 2.25)
    EXPECT_FLOAT_EQ(wide.width, 720);
    EXPECT_FLOAT_EQ(wide.height, 1080);
    EXPECT_FLOAT_EQ(wide.x, 600);
    EXPECT_FLOAT_EQ(wide.y, 0);
    // Here the scale is min(1, 2) = 1, so 480 of the 960 rows are used, starting at (960 - 480) /
    // 2 = 240.
    const SourceRect tall = coverSource(320, 960);
    EXPECT_FLOAT_EQ(tall.y, 240);
    EXPECT_FLOAT_EQ(tall.height, 480);
}

TEST(SettingsPicture, WallpaperValueOrTheDefaultFileBesideTheProgram) {
    EXPECT_EQ(backgroundPicturePath(std::nullopt, L"C:\\Зелк", L'\\'),
              L"C:\\Зелк\\Zelk-background.png");
    // A drive root already ends with the separator, and no second one may be added.
    EXPECT_EQ(backgroundPicturePath(std::nullopt, L"C:\\", L'\\'), L"C:\\Zelk-background.png");
    // An empty stored value is not a missing one: it gives an empty path, not the default file.
    EXPECT_EQ(backgroundPicturePath(std::wstring(), L"C:\\Зелк", L'\\'), L"");
    EXPECT_EQ(backgroundPicturePath(L"D:\\фото.jpg", L"C:\\Зелк", L'\\'), L"D:\\фото.jpg");
}

}  // namespace
}  // namespace zelk
