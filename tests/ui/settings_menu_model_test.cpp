#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_menu_platform.h"
#include "ui/settings_menu_model.h"

namespace zelk {
namespace {

class SettingsMenuCommands : public ::testing::Test {
protected:
    void choose(int id) {
        SettingsMenuState state{settings, ffmpegPath, store, replayRuns, idle};
        applySettingsCommand(id, state, platform);
    }
    std::optional<std::uint32_t> stored(const wchar_t* name) { return store.readDword(name); }

    AppSettings settings;
    std::wstring ffmpegPath;
    MemoryStore store;
    test::FakeMenuPlatform platform;
    bool replayRuns = false;
    bool idle = true;
};

const MenuEntry* findEntry(const std::vector<MenuEntry>& entries, int id) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntryKind::Command && entry.id == id) {
            return &entry;
        }
        if (const MenuEntry* inner = findEntry(entry.entries, id)) {
            return inner;
        }
    }
    return nullptr;
}

std::vector<int> topLevelIds(const std::vector<MenuEntry>& entries) {
    std::vector<int> ids;
    for (const MenuEntry& entry : entries) {
        ids.push_back(entry.kind == MenuEntryKind::Command     ? entry.id
                      : entry.kind == MenuEntryKind::Separator ? -1
                                                               : -2);
    }
    return ids;
}

TEST(SettingsMenuLayout, EntriesInOrderWithTheirTexts) {
    const AppSettings defaults;
    const auto menu = settingsMenuEntries(defaults, false, false);
    EXPECT_EQ(topLevelIds(menu),
              (std::vector<int>{12, 13, -2, -1, 1, 14, 8, 2, 11, 10, 9, 3, 4, -1, 5, 6, 7}));
    const auto withPicture = settingsMenuEntries(defaults, true, false);
    EXPECT_EQ(topLevelIds(withPicture),
              (std::vector<int>{12, 13, -2, -1, 1, 14, 15, 8, 2, 11, 10, 9, 3, 4, -1, 5, 6, 7}));

    const std::pair<int, const wchar_t*> texts[] = {
        {12, L"Экорежим · GDI, 540p, 15 к/с"},
        {13, L"Снижать нагрузку при падении FPS"},
        {1, L"Тёмная тема"},
        {14, L"Фото на фоне…"},
        {15, L"Убрать фото"},
        {8, L"Копировать файл после записи"},
        {2, L"Сжимать при копировании в Telegram"},
        {11, L"Двойное нажатие колеса в игре — запись"},
        {10, L"Клавиша записи только для «Зелка» в играх"},
        {9, L"Экономия памяти при захвате (GDI)"},
        {3, L"Аппаратное кодирование MP4 (Windows)"},
        {4, L"NVIDIA NVENC · запись и экспорт…"},
        {5, L"Скрывать уведомления «Зелка»"},
        {6, L"Закрывать правый нижний угол в видео"},
        {7, L"«Не беспокоить» в Windows…"},
        {20, L"Маленький · 80%"},
        {21, L"Обычный · 100%"},
        {22, L"Большой · 125%"},
        {30, L"0%"},
        {31, L"5%"},
        {32, L"25%"},
        {33, L"45%"},
        {40, L"Сверху по центру"},
        {41, L"Слева вверху"},
        {42, L"Справа вверху"},
        {43, L"Слева внизу"},
        {44, L"Справа внизу"},
        {45, L"Как после перетаскивания"},
    };
    for (const auto& [id, text] : texts) {
        const MenuEntry* entry = findEntry(withPicture, id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->text, text) << id;
    }

    const MenuEntry& indicator = menu[2];
    EXPECT_EQ(indicator.text, L"Индикатор записи");
    ASSERT_EQ(indicator.entries.size(), 3u);
    const std::tuple<const wchar_t*, int, int, std::size_t> submenus[] = {
        {L"Размер", 20, 22, 3}, {L"Прозрачность", 30, 33, 4}, {L"Положение", 40, 45, 6}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [text, first, last, count] = submenus[i];
        const MenuEntry& submenu = indicator.entries[i];
        EXPECT_EQ(submenu.kind, MenuEntryKind::Submenu);
        EXPECT_EQ(submenu.text, text);
        EXPECT_TRUE(submenu.radio);
        EXPECT_EQ(submenu.radioFirst, first);
        EXPECT_EQ(submenu.radioLast, last);
        EXPECT_EQ(submenu.entries.size(), count);
    }
}

TEST(SettingsMenuLayout, CheckMarksFollowTheSettings) {
    AppSettings s;
    s.eco = true;
    s.adaptive = false;
    s.darkMode = true;
    s.autoCopy = false;
    s.autoCompress = true;
    s.compatibleCapture = false;
    s.hardware = false;
    s.quiet = true;
    s.mask = true;
    const auto menu = settingsMenuEntries(s, true, true);
    const std::pair<int, bool> checks[] = {
        {12, true}, {13, false}, {1, true}, {14, true}, {15, false}, {8, false}, {2, true},
        {9, false}, {3, false},  {4, true}, {5, true},  {6, true},   {7, false}};
    for (const auto& [id, checked] : checks) {
        EXPECT_EQ(findEntry(menu, id)->checked, checked) << id;
    }
    const auto plain = settingsMenuEntries(AppSettings{}, false, false);
    EXPECT_FALSE(findEntry(plain, 14)->checked);
    EXPECT_FALSE(findEntry(plain, 4)->checked);
}

TEST(SettingsMenuLayout, InGameEntriesAreCheckedOnlyWithGameShortcuts) {
    struct Case {
        bool gameShortcuts, doubleWheel, exclusive, wheelChecked, exclusiveChecked;
    };
    const Case cases[] = {
        {true, true, true, true, true},
        {true, false, true, false, true},
        {false, true, true, false, false},
        {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.gameShortcuts = c.gameShortcuts;
        s.doubleWheel = c.doubleWheel;
        s.exclusiveGameKey = c.exclusive;
        const auto menu = settingsMenuEntries(s, false, false);
        EXPECT_EQ(findEntry(menu, 11)->checked, c.wheelChecked);
        EXPECT_EQ(findEntry(menu, 10)->checked, c.exclusiveChecked);
    }
}

TEST(SettingsMenuLayout, RadioChecksOfTheIndicatorSubmenus) {
    const std::pair<int, int> scales[] = {{80, 20}, {100, 21}, {125, 22}, {90, 22}, {81, 22}};
    for (const auto& [value, id] : scales) {
        EXPECT_EQ(scaleRadioId(value), id) << value;
    }
    const std::pair<int, int> alphas[] = {{100, 30}, {95, 31}, {75, 32},
                                          {55, 33},  {60, 33}, {99, 33}};
    for (const auto& [value, id] : alphas) {
        EXPECT_EQ(alphaRadioId(value), id) << value;
    }
    for (int pos = 0; pos <= 5; ++pos) {
        EXPECT_EQ(positionRadioId(pos), 40 + pos);
    }
    // An IslandAlpha of 60 read from the store shows the check on "45%".
    AppSettings s;
    s.islandAlpha = 60;
    s.islandScale = 80;
    s.islandPos = 5;
    const auto menu = settingsMenuEntries(s, false, false);
    EXPECT_EQ(menu[2].entries[0].radioChecked, 20);
    EXPECT_EQ(menu[2].entries[1].radioChecked, 33);
    EXPECT_EQ(findEntry(menu, 33)->text, L"45%");
    EXPECT_EQ(menu[2].entries[2].radioChecked, 45);
}

TEST_F(SettingsMenuCommands, IndicatorEntriesStoreTheirValueAndHideTheIndicator) {
    struct Case {
        int id;
        const wchar_t* name;
        int AppSettings::*field;
        int value;
    };
    const Case cases[] = {
        {20, L"IslandScale", &AppSettings::islandScale, 80},
        {21, L"IslandScale", &AppSettings::islandScale, 100},
        {22, L"IslandScale", &AppSettings::islandScale, 125},
        {30, L"IslandAlpha", &AppSettings::islandAlpha, 100},
        {31, L"IslandAlpha", &AppSettings::islandAlpha, 95},
        {32, L"IslandAlpha", &AppSettings::islandAlpha, 75},
        {33, L"IslandAlpha", &AppSettings::islandAlpha, 55},
        {40, L"IslandPos", &AppSettings::islandPos, 0},
        {41, L"IslandPos", &AppSettings::islandPos, 1},
        {42, L"IslandPos", &AppSettings::islandPos, 2},
        {43, L"IslandPos", &AppSettings::islandPos, 3},
        {44, L"IslandPos", &AppSettings::islandPos, 4},
        {45, L"IslandPos", &AppSettings::islandPos, 5},
    };
    for (const Case& c : cases) {
        platform.calls.clear();
        settings.*c.field = -1;
        choose(c.id);
        EXPECT_EQ(settings.*c.field, c.value) << c.id;
        EXPECT_EQ(stored(c.name), static_cast<std::uint32_t>(c.value)) << c.id;
        EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"hide indicator"}) << c.id;
    }
}

TEST_F(SettingsMenuCommands, TogglesFlipStoreAndFlipBack) {
    struct Case {
        int id;
        const wchar_t* name;
        bool AppSettings::*field;
    };
    const Case cases[] = {
        {12, L"Eco", &AppSettings::eco},
        {13, L"Adaptive", &AppSettings::adaptive},
        {1, L"DarkMode", &AppSettings::darkMode},
        {8, L"AutoCopy", &AppSettings::autoCopy},
        {2, L"AutoCompress", &AppSettings::autoCompress},
        {9, L"CompatibleCapture", &AppSettings::compatibleCapture},
        {3, L"Hardware", &AppSettings::hardware},
        {5, L"Quiet", &AppSettings::quiet},
    };
    for (const Case& c : cases) {
        const bool before = settings.*c.field;
        choose(c.id);
        EXPECT_EQ(settings.*c.field, !before) << c.id;
        EXPECT_EQ(stored(c.name), before ? 0u : 1u) << c.id;
        choose(c.id);
        EXPECT_EQ(settings.*c.field, before) << c.id;
        EXPECT_EQ(stored(c.name), before ? 1u : 0u) << c.id;
    }
}

TEST_F(SettingsMenuCommands, ThemeIsAppliedAndQuietHidesTheNotice) {
    choose(1);
    EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"theme dark", L"invalidate"}));
    platform.calls.clear();
    choose(5);
    EXPECT_TRUE(settings.quiet);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"hide notice"});
    platform.calls.clear();
    choose(5);
    EXPECT_FALSE(settings.quiet);
    EXPECT_TRUE(platform.calls.empty()) << "turning Quiet off leaves the notices alone";
}

TEST_F(SettingsMenuCommands, InGameOptionsSetTheOppositeOfTheirCheckMark) {
    struct Case {
        int id;
        bool value, gameShortcuts;
        bool newValue, newGameShortcuts;
    };
    const Case cases[] = {
        {11, false, true, true, true}, {11, true, true, false, true},
        {11, true, false, true, true}, {11, false, false, true, true},
        {10, false, true, true, true}, {10, true, true, false, true},
        {10, true, false, true, true}, {10, false, false, true, true},
    };
    for (const Case& c : cases) {
        store.values.clear();
        platform.calls.clear();
        bool& value = c.id == 11 ? settings.doubleWheel : settings.exclusiveGameKey;
        const wchar_t* name = c.id == 11 ? L"DoubleWheel" : L"ExclusiveGameKey";
        value = c.value;
        settings.gameShortcuts = c.gameShortcuts;
        choose(c.id);
        EXPECT_EQ(value, c.newValue) << c.id << c.value << c.gameShortcuts;
        EXPECT_EQ(stored(name), c.newValue ? 1u : 0u);
        EXPECT_EQ(settings.gameShortcuts, c.newGameShortcuts);
        if (c.newValue) {
            EXPECT_EQ(stored(L"GameShortcuts"), 1u);
        } else {
            EXPECT_FALSE(stored(L"GameShortcuts")) << "an entry switched off leaves it alone";
        }
        EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"stop game keys"});
    }
}

TEST_F(SettingsMenuCommands, CaptureOptionsAreRefusedWhileTheCaptureRuns) {
    struct Case {
        int id;
        bool replay, idleNow;
        const wchar_t* refusal;  // nullptr = accepted
    };
    const Case cases[] = {
        {12, true, true, kMessageReplayFirst},
        {12, false, false, nullptr},
        {9, true, true, kMessageStopCaptureFirst},
        {9, false, false, kMessageStopCaptureFirst},
        {9, false, true, nullptr},
        {6, true, true, kMessageReplayOffFirst},
    };
    for (const Case& c : cases) {
        store.values.clear();
        platform.calls.clear();
        settings = AppSettings{};
        settings.mask = true;  // so that an accepted Mask needs no question
        replayRuns = c.replay;
        idle = c.idleNow;
        const AppSettings before = settings;
        choose(c.id);
        if (c.refusal) {
            EXPECT_EQ(platform.calls,
                      std::vector<std::wstring>{L"inform " + std::wstring(c.refusal)})
                << c.id;
            EXPECT_TRUE(store.values.empty()) << c.id;
            EXPECT_EQ(settings.eco, before.eco);
            EXPECT_EQ(settings.compatibleCapture, before.compatibleCapture);
            EXPECT_EQ(settings.mask, before.mask);
        } else {
            EXPECT_TRUE(platform.calls.empty()) << c.id;
            EXPECT_EQ(store.values.size(), 1u) << c.id;
        }
    }
}

TEST_F(SettingsMenuCommands, MaskOffNeedsNoQuestionMaskOnDoes) {
    settings.mask = true;
    choose(6);
    EXPECT_FALSE(settings.mask);
    EXPECT_EQ(stored(L"Mask"), 0u);
    EXPECT_TRUE(platform.calls.empty());

    platform.confirmAnswers = {false};
    choose(6);
    EXPECT_FALSE(settings.mask);
    EXPECT_EQ(stored(L"Mask"), 0u);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"confirm " + std::wstring(kQuestionMask)});

    platform.confirmAnswers = {true};
    choose(6);
    EXPECT_TRUE(settings.mask);
    EXPECT_EQ(stored(L"Mask"), 1u);
}

TEST_F(SettingsMenuCommands, HardwareOffAlsoTurnsNvencOff) {
    ffmpegPath = L"C:\\ff\\ffmpeg.exe";
    settings.hardware = false;
    choose(3);
    EXPECT_TRUE(settings.hardware);
    EXPECT_EQ(ffmpegPath, L"C:\\ff\\ffmpeg.exe") << "turning it on keeps NVENC";
    choose(3);
    EXPECT_FALSE(settings.hardware);
    EXPECT_EQ(stored(L"Hardware"), 0u);
    EXPECT_TRUE(ffmpegPath.empty());
}

TEST_F(SettingsMenuCommands, NvencPassingTheTestHoldsOnlyInMemory) {
    settings.hardware = false;
    platform.confirmAnswers = {true};
    platform.ffmpegChoice = L"D:\\Tools\\bin\\FFmpeg.EXE";
    choose(4);
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"confirm " + std::wstring(kQuestionNvenc),
                                         L"choose ffmpeg", L"test D:\\Tools\\bin\\FFmpeg.EXE"}));
    EXPECT_EQ(ffmpegPath, L"D:\\Tools\\bin\\FFmpeg.EXE");
    EXPECT_TRUE(settings.hardware);
    EXPECT_TRUE(store.values.empty()) << "neither the path nor Hardware is stored";

    // Chosen again while set: NVENC off, no question.
    platform.calls.clear();
    choose(4);
    EXPECT_TRUE(ffmpegPath.empty());
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(settings.hardware);
}

TEST_F(SettingsMenuCommands, NvencChoicesThatStopSilentlyOrFail) {
    struct Case {
        bool answer;
        std::optional<std::wstring> file;
        bool passes;
        std::vector<std::wstring> after;  // the calls after the question
    };
    const std::wstring question = L"confirm " + std::wstring(kQuestionNvenc);
    const Case cases[] = {
        {false, L"C:\\ff\\ffmpeg.exe", true, {}},
        {true, std::nullopt, true, {L"choose ffmpeg"}},
        {true, L"C:\\ff\\ffmpeg-6.exe", true, {L"choose ffmpeg"}},
        {true, L"C:\\ff\\ffmpeg.exe.lnk", true, {L"choose ffmpeg"}},
        {true, L"C:\\ff\\xffmpeg.exe", true, {L"choose ffmpeg"}},
        {true, L"\\\\server\\share\\ffmpeg.exe", true, {L"choose ffmpeg"}},
        {true,
         L"C:\\ff\\ffmpeg.exe",
         false,
         {L"choose ffmpeg", L"test C:\\ff\\ffmpeg.exe",
          L"warn " + std::wstring(kMessageNvencFailed)}},
    };
    for (const Case& c : cases) {
        platform.calls.clear();
        platform.confirmAnswers = {c.answer};
        platform.ffmpegChoice = c.file;
        platform.nvencPasses = c.passes;
        settings.hardware = false;
        choose(4);
        std::vector<std::wstring> expected = {question};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(platform.calls, expected) << (c.file ? *c.file : L"cancelled");
        EXPECT_TRUE(ffmpegPath.empty());
        EXPECT_FALSE(settings.hardware);
        EXPECT_TRUE(store.values.empty());
    }
}

TEST(SettingsMenuNames, FfmpegFileNameTest) {
    const std::pair<const wchar_t*, bool> names[] = {
        {L"C:\\ff\\ffmpeg.exe", true},
        {L"C:\\ff\\FFmpeg.EXE", true},
        {L"ffmpeg.exe", true},
        {L"C:/ff/FFMPEG.exe", true},
        {L"C:\\ff\\ffmpeg-6.exe", false},
        {L"C:\\ffmpeg.exe\\ffprobe.exe", false},
        {L"C:\\ff\\ffmpeg.ex", false},
        {L"C:\\ff\\ffmpeg.exe ", false},
        {L"C:\\ff\\", false},
        {L"", false},
    };
    for (const auto& [path, accepted] : names) {
        EXPECT_EQ(isFfmpegFileName(path), accepted) << path;
    }
}

TEST_F(SettingsMenuCommands, PictureChoiceAndRemoval) {
    choose(14);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"choose picture"}) << "cancelled";

    platform.calls.clear();
    platform.pictureChoice = L"C:\\p\\big.png";
    platform.pictureAccepted = false;
    choose(14);
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"choose picture", L"use picture C:\\p\\big.png"}));

    platform.calls.clear();
    platform.pictureAccepted = true;
    choose(14);
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"choose picture", L"use picture C:\\p\\big.png",
                                         L"invalidate"}));

    platform.calls.clear();
    choose(15);
    EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"remove picture", L"invalidate"}));
}

TEST_F(SettingsMenuCommands, NotificationSettingsAndDismissal) {
    choose(7);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"notification settings"});
    platform.calls.clear();
    const AppSettings before = settings;
    for (int id : {0, 16, 23, 34, 46, 99}) {
        choose(id);
    }
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(store.values.empty());
    EXPECT_EQ(settings.islandScale, before.islandScale);
}

}  // namespace
}  // namespace zelk
