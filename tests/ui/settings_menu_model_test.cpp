/*
 * Checks the settings menu from both sides: the entry tree built from AppSettings, with its order,
 * texts and marks, and the effect of each command on the settings, the store and the platform.
 * Commands go through choose(), which hands the fixture's fields to applySettingsCommand, so
 * several commands in one test build on each other. The fake platform takes its answers in advance
 * and records its calls as strings in order, so the tests can compare whole call lists and an
 * extra call fails as surely as a lost one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_menu_platform.h"
#include "ui/settings_menu_model.h"

namespace zelk {
namespace {

using C = SettingsCommand;
// The markers of topLevelIds for a separator and a submenu.
constexpr int kSeparator = -1;
constexpr int kSubmenu = -2;

// The defaults describe a program at rest, with no replay running and idle true, so no command is
// refused unless a test changes them. GoogleTest makes a new fixture for each test, so nothing
// carries over between tests.
class SettingsMenuCommands : public ::testing::Test {
protected:
    void choose(SettingsCommand id) {
        // The state is built anew for each command. What the command changes in the settings, the
        // path and the store shows in the fixture's fields afterwards. replayRuns and idle have to
        // be set before the call.
        SettingsMenuState state{settings, ffmpegPath, store, replayRuns, idle};
        applySettingsCommand(id, state, platform);
    }
    // Empty when nothing was stored under the name, which keeps a stored 0 apart from a value that
    // was never written.
    std::optional<std::uint32_t> stored(const wchar_t* name) { return store.readDword(name); }

    AppSettings settings;
    std::wstring ffmpegPath;
    MemoryStore store;
    test::FakeMenuPlatform platform;
    bool replayRuns = false;
    bool idle = true;
};

// Searches depth first, so choices inside nested submenus are found too, and gives null when the
// id is absent. The result points into the caller's entries and is valid only as long as they are.
const MenuEntry* findEntry(const std::vector<MenuEntry>& entries, SettingsCommand id) {
    for (const MenuEntry& entry : entries) {
        // The kind is checked along with the id, so a separator or submenu is never returned,
        // whatever its id field holds.
        if (entry.kind == MenuEntryKind::Command && entry.id == id) {
            return &entry;
        }
        if (const MenuEntry* inner = findEntry(entry.entries, id)) {
            return inner;
        }
    }
    return nullptr;
}

// Reduces the menu to one number per top-level entry, so the whole order can be compared at once.
// A submenu becomes a single marker and its contents are not looked at.
std::vector<int> topLevelIds(const std::vector<MenuEntry>& entries) {
    std::vector<int> ids;
    for (const MenuEntry& entry : entries) {
        ids.push_back(entry.kind == MenuEntryKind::Command     ? commandId(entry.id)
                      : entry.kind == MenuEntryKind::Separator ? kSeparator
                                                               : kSubmenu);
    }
    return ids;
}

TEST(SettingsMenuLayout, EntriesInOrderWithTheirTexts) {
    const AppSettings defaults;
    const auto menu = settingsMenuEntries(defaults, false, false);
    EXPECT_EQ(
        topLevelIds(menu),
        (std::vector<int>{commandId(C::Eco), commandId(C::Adaptive), kSubmenu, kSeparator,
                          commandId(C::DarkMode), commandId(C::Picture), commandId(C::AutoCopy),
                          commandId(C::AutoCompress), commandId(C::DoubleWheel),
                          commandId(C::ExclusiveGameKey), commandId(C::CompatibleCapture),
                          commandId(C::Hardware), commandId(C::Nvenc), kSeparator,
                          commandId(C::Quiet), commandId(C::Mask), commandId(C::DoNotDisturb)}));
    // With a picture set, RemovePicture appears right after Picture and the later entries move
    // down by one, 17 entries becoming 18.
    const auto withPicture = settingsMenuEntries(defaults, true, false);
    EXPECT_EQ(
        topLevelIds(withPicture),
        (std::vector<int>{
            commandId(C::Eco), commandId(C::Adaptive), kSubmenu, kSeparator, commandId(C::DarkMode),
            commandId(C::Picture), commandId(C::RemovePicture), commandId(C::AutoCopy),
            commandId(C::AutoCompress), commandId(C::DoubleWheel), commandId(C::ExclusiveGameKey),
            commandId(C::CompatibleCapture), commandId(C::Hardware), commandId(C::Nvenc),
            kSeparator, commandId(C::Quiet), commandId(C::Mask), commandId(C::DoNotDisturb)}));

    const std::pair<SettingsCommand, const wchar_t*> texts[] = {
        {C::Eco, L"Экорежим · GDI, 540p, 15 к/с"},
        {C::Adaptive, L"Снижать нагрузку при падении FPS"},
        {C::DarkMode, L"Тёмная тема"},
        {C::Picture, L"Фото на фоне…"},
        {C::RemovePicture, L"Убрать фото"},
        {C::AutoCopy, L"Копировать файл после записи"},
        {C::AutoCompress, L"Сжимать при копировании в Telegram"},
        {C::DoubleWheel, L"Двойное нажатие колеса в игре — запись"},
        {C::ExclusiveGameKey, L"Клавиша записи только для «Зелка» в играх"},
        {C::CompatibleCapture, L"Экономия памяти при захвате (GDI)"},
        {C::Hardware, L"Аппаратное кодирование MP4 (Windows)"},
        {C::Nvenc, L"NVIDIA NVENC · запись и экспорт…"},
        {C::Quiet, L"Скрывать уведомления «Зелка»"},
        {C::Mask, L"Закрывать правый нижний угол в видео"},
        {C::DoNotDisturb, L"«Не беспокоить» в Windows…"},
        {C::ScaleSmall, L"Маленький · 80%"},
        {C::ScaleNormal, L"Обычный · 100%"},
        {C::ScaleLarge, L"Большой · 125%"},
        {C::Transparency0, L"0%"},
        {C::Transparency5, L"5%"},
        {C::Transparency25, L"25%"},
        {C::Transparency45, L"45%"},
        {C::PositionTop, L"Сверху по центру"},
        {C::PositionTopLeft, L"Слева вверху"},
        {C::PositionTopRight, L"Справа вверху"},
        {C::PositionBottomLeft, L"Слева внизу"},
        {C::PositionBottomRight, L"Справа внизу"},
        {C::PositionDragged, L"Как после перетаскивания"},
    };
    // The menu with a picture is searched because it alone contains RemovePicture. The size,
    // transparency and position texts are found inside the submenus.
    for (const auto& [id, text] : texts) {
        const MenuEntry* entry = findEntry(withPicture, id);
        ASSERT_NE(entry, nullptr) << commandId(id);
        EXPECT_EQ(entry->text, text) << commandId(id);
    }

    // The indicator submenu stands at index 2 in both menus, since RemovePicture is added below
    // it.
    const MenuEntry& indicator = menu[2];
    EXPECT_EQ(indicator.text, L"Индикатор записи");
    ASSERT_EQ(indicator.entries.size(), 3u);
    // Each row gives the first and last id of a radio group and the number of its choices.
    // Transparency runs from Transparency0 to Transparency45 with four choices: 0, 5, 25 and 45%.
    const std::tuple<const wchar_t*, SettingsCommand, SettingsCommand, std::size_t> submenus[] = {
        {L"Размер", C::ScaleSmall, C::ScaleLarge, 3},
        {L"Прозрачность", C::Transparency0, C::Transparency45, 4},
        {L"Положение", C::PositionTop, C::PositionDragged, 6}};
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
    // The marks of Picture and Nvenc come from the second and third arguments, not from
    // AppSettings. RemovePicture and DoNotDisturb are actions and stay unchecked.
    const auto menu = settingsMenuEntries(s, true, true);
    const std::pair<SettingsCommand, bool> checks[] = {{C::Eco, true},
                                                       {C::Adaptive, false},
                                                       {C::DarkMode, true},
                                                       {C::Picture, true},
                                                       {C::RemovePicture, false},
                                                       {C::AutoCopy, false},
                                                       {C::AutoCompress, true},
                                                       {C::CompatibleCapture, false},
                                                       {C::Hardware, false},
                                                       {C::Nvenc, true},
                                                       {C::Quiet, true},
                                                       {C::Mask, true},
                                                       {C::DoNotDisturb, false}};
    for (const auto& [id, checked] : checks) {
        EXPECT_EQ(findEntry(menu, id)->checked, checked) << commandId(id);
    }
    const auto plain = settingsMenuEntries(AppSettings{}, false, false);
    EXPECT_FALSE(findEntry(plain, C::Picture)->checked);
    EXPECT_FALSE(findEntry(plain, C::Nvenc)->checked);
}

TEST(SettingsMenuLayout, InGameEntriesAreCheckedOnlyWithGameShortcuts) {
    struct Case {
        bool gameShortcuts, doubleWheel, exclusive, wheelChecked, exclusiveChecked;
    };
    // A mark needs both the entry's own setting and gameShortcuts. In {false, true, true, false,
    // false} both settings are on, yet neither entry is checked, because the in-game shortcuts as
    // a whole are off.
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
        EXPECT_EQ(findEntry(menu, C::DoubleWheel)->checked, c.wheelChecked);
        EXPECT_EQ(findEntry(menu, C::ExclusiveGameKey)->checked, c.exclusiveChecked);
    }
}

TEST(SettingsMenuLayout, RadioChecksOfTheIndicatorSubmenus) {
    // Only 80 and 100 are matched exactly and the rest goes to ScaleLarge. There is no rounding to
    // the nearest choice: 81 is shown as large too, not as small.
    const std::pair<int, SettingsCommand> scales[] = {{80, C::ScaleSmall},
                                                      {100, C::ScaleNormal},
                                                      {125, C::ScaleLarge},
                                                      {90, C::ScaleLarge},
                                                      {81, C::ScaleLarge}};
    for (const auto& [value, id] : scales) {
        EXPECT_EQ(scaleRadioId(value), id) << value;
    }
    // The setting holds opacity while the menu shows transparency, so 95 belongs to the 5% entry
    // and 75 to the 25% entry. Other values fall to 45%, even 99, which is nearly opaque.
    const std::pair<int, SettingsCommand> alphas[] = {
        {100, C::Transparency0}, {95, C::Transparency5},  {75, C::Transparency25},
        {55, C::Transparency45}, {60, C::Transparency45}, {99, C::Transparency45}};
    for (const auto& [value, id] : alphas) {
        EXPECT_EQ(alphaRadioId(value), id) << value;
    }
    // The position ids run in the same order as the stored numbers, so position 3 is PositionTop +
    // 3. Reordering the ids would check the wrong place.
    for (int pos = 0; pos <= 5; ++pos) {
        EXPECT_EQ(commandId(positionRadioId(pos)), commandId(C::PositionTop) + pos);
    }
    // An IslandAlpha of 60 read from the store shows the check on "45%".
    AppSettings s;
    s.islandAlpha = 60;
    s.islandScale = 80;
    s.islandPos = 5;
    const auto menu = settingsMenuEntries(s, false, false);
    EXPECT_EQ(menu[2].entries[0].radioChecked, C::ScaleSmall);
    EXPECT_EQ(menu[2].entries[1].radioChecked, C::Transparency45);
    EXPECT_EQ(findEntry(menu, C::Transparency45)->text, L"45%");
    EXPECT_EQ(menu[2].entries[2].radioChecked, C::PositionDragged);
}

TEST_F(SettingsMenuCommands, IndicatorEntriesStoreTheirValueAndHideTheIndicator) {
    struct Case {
        SettingsCommand id;
        const wchar_t* name;
        // A pointer to member lets one loop check commands that write different fields.
        int AppSettings::*field;
        int value;
    };
    const Case cases[] = {
        {C::ScaleSmall, L"IslandScale", &AppSettings::islandScale, 80},
        {C::ScaleNormal, L"IslandScale", &AppSettings::islandScale, 100},
        {C::ScaleLarge, L"IslandScale", &AppSettings::islandScale, 125},
        {C::Transparency0, L"IslandAlpha", &AppSettings::islandAlpha, 100},
        {C::Transparency5, L"IslandAlpha", &AppSettings::islandAlpha, 95},
        {C::Transparency25, L"IslandAlpha", &AppSettings::islandAlpha, 75},
        {C::Transparency45, L"IslandAlpha", &AppSettings::islandAlpha, 55},
        {C::PositionTop, L"IslandPos", &AppSettings::islandPos, 0},
        {C::PositionTopLeft, L"IslandPos", &AppSettings::islandPos, 1},
        {C::PositionTopRight, L"IslandPos", &AppSettings::islandPos, 2},
        {C::PositionBottomLeft, L"IslandPos", &AppSettings::islandPos, 3},
        {C::PositionBottomRight, L"IslandPos", &AppSettings::islandPos, 4},
        {C::PositionDragged, L"IslandPos", &AppSettings::islandPos, 5},
    };
    for (const Case& c : cases) {
        platform.calls.clear();
        // -1 is not a value of any case, so the field can only match afterwards if the command
        // wrote it, even where the result equals the default or the previous case.
        settings.*c.field = -1;
        choose(c.id);
        EXPECT_EQ(settings.*c.field, c.value) << commandId(c.id);
        // The stored number is the setting's value, not the percentage in the menu: Transparency5
        // stores 95.
        EXPECT_EQ(stored(c.name), static_cast<std::uint32_t>(c.value)) << commandId(c.id);
        EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"hide indicator"}) << commandId(c.id);
    }
}

TEST_F(SettingsMenuCommands, TogglesFlipStoreAndFlipBack) {
    struct Case {
        SettingsCommand id;
        const wchar_t* name;
        bool AppSettings::*field;
    };
    const Case cases[] = {
        {C::Eco, L"Eco", &AppSettings::eco},
        {C::Adaptive, L"Adaptive", &AppSettings::adaptive},
        {C::DarkMode, L"DarkMode", &AppSettings::darkMode},
        {C::AutoCopy, L"AutoCopy", &AppSettings::autoCopy},
        {C::AutoCompress, L"AutoCompress", &AppSettings::autoCompress},
        {C::CompatibleCapture, L"CompatibleCapture", &AppSettings::compatibleCapture},
        {C::Hardware, L"Hardware", &AppSettings::hardware},
        {C::Quiet, L"Quiet", &AppSettings::quiet},
    };
    for (const Case& c : cases) {
        // Starting from the current value keeps the check independent of the defaults. The second
        // choice puts the setting back, so one case does not affect the next.
        const bool before = settings.*c.field;
        choose(c.id);
        EXPECT_EQ(settings.*c.field, !before) << commandId(c.id);
        // The store must hold the new value: if the setting was on before, the first choice writes
        // 0 and the second writes 1.
        EXPECT_EQ(stored(c.name), before ? 0u : 1u) << commandId(c.id);
        choose(c.id);
        EXPECT_EQ(settings.*c.field, before) << commandId(c.id);
        EXPECT_EQ(stored(c.name), before ? 1u : 0u) << commandId(c.id);
    }
}

TEST_F(SettingsMenuCommands, ThemeIsAppliedAndQuietHidesTheNotice) {
    choose(C::DarkMode);
    // The theme is switched before the repaint is asked for. In the other order the repaint could
    // still use the old colours.
    EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"theme dark", L"invalidate"}));
    platform.calls.clear();
    choose(C::Quiet);
    EXPECT_TRUE(settings.quiet);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"hide notice"});
    platform.calls.clear();
    // This second choice turns Quiet off again. Only turning it on has a notice to hide.
    choose(C::Quiet);
    EXPECT_FALSE(settings.quiet);
    EXPECT_TRUE(platform.calls.empty()) << "turning Quiet off leaves the notices alone";
}

TEST_F(SettingsMenuCommands, InGameOptionsSetTheOppositeOfTheirCheckMark) {
    struct Case {
        SettingsCommand id;
        bool value, gameShortcuts;
        bool newValue, newGameShortcuts;
    };
    // The new value is the opposite of the mark, not of the stored setting. With value true and
    // gameShortcuts false the entry looks unchecked, so choosing it keeps the value true and turns
    // gameShortcuts on. With both true it turns the value off.
    const Case cases[] = {
        {C::DoubleWheel, false, true, true, true},
        {C::DoubleWheel, true, true, false, true},
        {C::DoubleWheel, true, false, true, true},
        {C::DoubleWheel, false, false, true, true},
        {C::ExclusiveGameKey, false, true, true, true},
        {C::ExclusiveGameKey, true, true, false, true},
        {C::ExclusiveGameKey, true, false, true, true},
        {C::ExclusiveGameKey, false, false, true, true},
    };
    for (const Case& c : cases) {
        // The store is emptied for each case, so that a missing GameShortcuts below really means
        // this command did not write it.
        store.values.clear();
        platform.calls.clear();
        // A reference, so the lines below set and read the setting that belongs to the chosen
        // command.
        bool& value = c.id == C::DoubleWheel ? settings.doubleWheel : settings.exclusiveGameKey;
        const wchar_t* name = c.id == C::DoubleWheel ? L"DoubleWheel" : L"ExclusiveGameKey";
        value = c.value;
        settings.gameShortcuts = c.gameShortcuts;
        choose(c.id);
        EXPECT_EQ(value, c.newValue) << commandId(c.id) << c.value << c.gameShortcuts;
        EXPECT_EQ(stored(name), c.newValue ? 1u : 0u);
        EXPECT_EQ(settings.gameShortcuts, c.newGameShortcuts);
        // Switching an entry on also needs gameShortcuts, or its mark would not show. Switching
        // one off must leave gameShortcuts as it is, because the other in-game entry depends on it
        // too.
        if (c.newValue) {
            EXPECT_EQ(stored(L"GameShortcuts"), 1u);
        } else {
            EXPECT_FALSE(stored(L"GameShortcuts")) << "an entry switched off leaves it alone";
        }
        // The game keys are stopped after every one of these changes, whether the entry went on or
        // off.
        EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"stop game keys"});
    }
}

TEST_F(SettingsMenuCommands, CaptureOptionsAreRefusedWhileTheCaptureRuns) {
    struct Case {
        SettingsCommand id;
        bool replay, idleNow;
        const wchar_t* refusal;  // nullptr = accepted
    };
    // Eco is refused only while the replay runs and is accepted even when idle is false.
    // CompatibleCapture needs both no replay and idle true. Mask is refused during a replay with a
    // message of its own.
    const Case cases[] = {
        {C::Eco, true, true, kMessageReplayFirst},
        {C::Eco, false, false, nullptr},
        {C::CompatibleCapture, true, true, kMessageStopCaptureFirst},
        {C::CompatibleCapture, false, false, kMessageStopCaptureFirst},
        {C::CompatibleCapture, false, true, nullptr},
        {C::Mask, true, true, kMessageReplayOffFirst},
    };
    for (const Case& c : cases) {
        store.values.clear();
        platform.calls.clear();
        settings = AppSettings{};
        settings.mask = true;  // so that an accepted Mask needs no question
        replayRuns = c.replay;
        idle = c.idleNow;
        // The copy is taken after the setup, so it already has mask on, and a refused command must
        // leave the settings equal to it.
        const AppSettings before = settings;
        choose(c.id);
        if (c.refusal) {
            EXPECT_EQ(platform.calls,
                      std::vector<std::wstring>{L"inform " + std::wstring(c.refusal)})
                << commandId(c.id);
            // A refusal must come before any write: the message is the only call and the store
            // stays empty.
            EXPECT_TRUE(store.values.empty()) << commandId(c.id);
            EXPECT_EQ(settings.eco, before.eco);
            EXPECT_EQ(settings.compatibleCapture, before.compatibleCapture);
            EXPECT_EQ(settings.mask, before.mask);
        } else {
            EXPECT_TRUE(platform.calls.empty()) << commandId(c.id);
            // An accepted command writes exactly one value and shows no message.
            EXPECT_EQ(store.values.size(), 1u) << commandId(c.id);
        }
    }
}

TEST_F(SettingsMenuCommands, MaskOffNeedsNoQuestionMaskOnDoes) {
    settings.mask = true;
    choose(C::Mask);
    EXPECT_FALSE(settings.mask);
    EXPECT_EQ(stored(L"Mask"), 0u);
    EXPECT_TRUE(platform.calls.empty());

    // The answer is prepared before the command, which asks its question while it runs.
    platform.confirmAnswers = {false};
    choose(C::Mask);
    EXPECT_FALSE(settings.mask);
    // This 0 is left from switching the mask off above. A refused question changes neither the
    // setting nor the stored value.
    EXPECT_EQ(stored(L"Mask"), 0u);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"confirm " + std::wstring(kQuestionMask)});

    platform.confirmAnswers = {true};
    choose(C::Mask);
    EXPECT_TRUE(settings.mask);
    EXPECT_EQ(stored(L"Mask"), 1u);
}

TEST_F(SettingsMenuCommands, HardwareOffAlsoTurnsNvencOff) {
    ffmpegPath = L"C:\\ff\\ffmpeg.exe";
    // Set explicitly, so that the first choice turns Hardware on whatever its default is.
    settings.hardware = false;
    choose(C::Hardware);
    EXPECT_TRUE(settings.hardware);
    EXPECT_EQ(ffmpegPath, L"C:\\ff\\ffmpeg.exe") << "turning it on keeps NVENC";
    // Turning Hardware off also clears the ffmpeg path, and an empty path means that NVENC is off.
    choose(C::Hardware);
    EXPECT_FALSE(settings.hardware);
    EXPECT_EQ(stored(L"Hardware"), 0u);
    EXPECT_TRUE(ffmpegPath.empty());
}

TEST_F(SettingsMenuCommands, NvencPassingTheTestHoldsOnlyInMemory) {
    // Hardware starts off so that its change to true can be traced to the NVENC choice.
    settings.hardware = false;
    platform.confirmAnswers = {true};
    platform.ffmpegChoice = L"D:\\Tools\\bin\\FFmpeg.EXE";
    choose(C::Nvenc);
    // The order matters: the question first, then the file, then the test run of that file. The
    // path is taken over only after the test has passed.
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"confirm " + std::wstring(kQuestionNvenc),
                                         L"choose ffmpeg", L"test D:\\Tools\\bin\\FFmpeg.EXE"}));
    EXPECT_EQ(ffmpegPath, L"D:\\Tools\\bin\\FFmpeg.EXE");
    EXPECT_TRUE(settings.hardware);
    EXPECT_TRUE(store.values.empty()) << "neither the path nor Hardware is stored";

    // Chosen again while set: NVENC off, no question.
    platform.calls.clear();
    choose(C::Nvenc);
    EXPECT_TRUE(ffmpegPath.empty());
    EXPECT_TRUE(platform.calls.empty());
    // Switching NVENC off leaves Hardware on, while switching Hardware off also ends NVENC.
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
    // A refused question ends at once, and a cancelled file dialog or an unsuitable path ends
    // without a message. The network path is turned down although its file name is right, so the
    // name alone does not decide. Those rows all have passes true, so a wrongly accepted file
    // would show up as an extra test call and a set path. Only a failed test run brings a warning.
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
        choose(C::Nvenc);
        // The question opens every case, so the table lists only the calls that follow it.
        std::vector<std::wstring> expected = {question};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(platform.calls, expected) << (c.file ? *c.file : L"cancelled");
        // The path must also be empty for the next case: with one set, the choice would switch
        // NVENC off and ask nothing.
        EXPECT_TRUE(ffmpegPath.empty());
        EXPECT_FALSE(settings.hardware);
        EXPECT_TRUE(store.values.empty());
    }
}

TEST(SettingsMenuNames, FfmpegFileNameTest) {
    // Only the part after the last slash or backslash counts, it is compared without regard to
    // case, and it must match in full. A folder called ffmpeg.exe does not help ffprobe.exe, a
    // trailing space or a missing letter is enough to fail, and a path ending in a backslash has
    // no file name at all.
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
    // No pictureChoice is set yet, which the fake treats as a closed dialog, so nothing follows
    // the first call.
    choose(C::Picture);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"choose picture"}) << "cancelled";

    platform.calls.clear();
    platform.pictureChoice = L"C:\\p\\big.png";
    // The picture is chosen but not accepted, so there is nothing new to show and no repaint is
    // asked for.
    platform.pictureAccepted = false;
    choose(C::Picture);
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"choose picture", L"use picture C:\\p\\big.png"}));

    platform.calls.clear();
    platform.pictureAccepted = true;
    choose(C::Picture);
    EXPECT_EQ(platform.calls,
              (std::vector<std::wstring>{L"choose picture", L"use picture C:\\p\\big.png",
                                         L"invalidate"}));

    platform.calls.clear();
    choose(C::RemovePicture);
    EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"remove picture", L"invalidate"}));
}

TEST_F(SettingsMenuCommands, NotificationSettingsAndDismissal) {
    choose(C::DoNotDisturb);
    EXPECT_EQ(platform.calls, std::vector<std::wstring>{L"notification settings"});
    platform.calls.clear();
    const AppSettings before = settings;
    // 0 is what a closed menu returns. 23, 34 and 46 come right after the last scale, transparency
    // and position ids, 22, 33 and 45, so a range check that reaches one too far would be noticed.
    // None of these ids may change a setting, write to the store or call the platform.
    for (int id : {0, 16, 23, 34, 46, 99}) {
        choose(static_cast<SettingsCommand>(id));
    }
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(store.values.empty());
    EXPECT_EQ(settings.islandScale, before.islandScale);
}

}  // namespace
}  // namespace zelk
