/*
 * Checks the settings menu from inside the test process, against real Win32 objects. Settings are
 * built into a real HMENU whose checks and texts are read back; commands are applied with a fake
 * platform but the real registry key; SettingsMenuWin32 is called directly with a fake host; and
 * its NVENC test starts a real child process. The two registry tests delete kRegistryKey under
 * HKEY_CURRENT_USER before and after, so they cannot share that key with anything running at the
 * same time, and what the current user had stored there is lost.
 */
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_menu_win32.h"
#include "base/unique_handle_win32.h"
#include "settings/registry_store_win32.h"
#include "tests/support/fake_app_hosts_win32.h"
#include "tests/support/fake_menu_platform.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "ui/background_picture_win32.h"
#include "ui/popup_menu_win32.h"

namespace zelk {
namespace {

// The flag decides what item means: a command id with MF_BYCOMMAND, a place counted from zero with
// MF_BYPOSITION. An entry that is not found leaves the text empty, and text over 127 characters is
// cut.
std::wstring menuText(HMENU menu, UINT item, UINT flag) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, item, text, 128, flag);
    return text;
}

UINT item(SettingsCommand command) {
    return static_cast<UINT>(commandId(command));
}

// A radio entry needs both bits: an ordinary check mark sets MFS_CHECKED alone. An id that is not
// in the menu leaves info zeroed and gives false.
bool radioChecked(HMENU menu, UINT id) {
    MENUITEMINFOW info{};
    // GetMenuItemInfoW fails unless the size is filled in.
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    GetMenuItemInfoW(menu, id, FALSE, &info);
    return (info.fType & MFT_RADIOCHECK) != 0 && (info.fState & MFS_CHECKED) != 0;
}

TEST(SettingsMenuWin32, PopupMenuCarriesTheChecksAndRadioChecks) {
    AppSettings s;
    s.eco = true;
    s.gameShortcuts = false;
    // Alpha and the percentage in the menu run opposite ways: the 25% entry stores 75. 100 - 60 is
    // 40, which no entry offers, and the check is expected on 45%.
    s.islandAlpha = 60;
    s.islandScale = 125;
    s.islandPos = 3;
    PopupMenu menu =
        PopupMenu::build(settingsPopupItems(settingsMenuEntries(s, true, false)), false, 1.0f);
    ASSERT_TRUE(menu);
    // Counts the top level only, separators and the submenu entry included. With the RemovePicture
    // entry there are 18, against 17 in the plain menu below.
    EXPECT_EQ(GetMenuItemCount(menu.get()), 18);
    EXPECT_NE(GetMenuState(menu.get(), item(SettingsCommand::Eco), MF_BYCOMMAND) & MF_CHECKED, 0u);
    // GetMenuState gives all bits set for a missing entry, so a result of 0 also shows that the
    // entry exists.
    EXPECT_EQ(
        GetMenuState(menu.get(), item(SettingsCommand::DoubleWheel), MF_BYCOMMAND) & MF_CHECKED,
        0u);
    EXPECT_EQ(GetMenuState(menu.get(), item(SettingsCommand::ExclusiveGameKey), MF_BYCOMMAND) &
                  MF_CHECKED,
              0u);
    EXPECT_NE(GetMenuState(menu.get(), item(SettingsCommand::Picture), MF_BYCOMMAND) & MF_CHECKED,
              0u);
    EXPECT_EQ(menuText(menu.get(), item(SettingsCommand::RemovePicture), MF_BYCOMMAND),
              L"Убрать фото");
    EXPECT_EQ(menuText(menu.get(), item(SettingsCommand::ExclusiveGameKey), MF_BYCOMMAND),
              L"Клавиша записи только для «Зелка» в играх");
    // Positions count from zero and include separators, so adding or moving an entry above shifts
    // 3 and 14.
    EXPECT_NE(GetMenuState(menu.get(), 3, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_NE(GetMenuState(menu.get(), 14, MF_BYPOSITION) & MF_SEPARATOR, 0u);

    EXPECT_EQ(menuText(menu.get(), 2, MF_BYPOSITION), L"Индикатор записи");
    HMENU indicator = GetSubMenu(menu.get(), 2);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(GetMenuItemCount(indicator), 3);
    using C = SettingsCommand;
    // The place of each submenu within the indicator menu, then the expected mark of its entries.
    // One entry per group is marked: scale 125 is the large one, alpha 60 is 45%, position 3 is
    // bottom left.
    const std::pair<int, std::vector<std::pair<SettingsCommand, bool>>> radios[] = {
        {0, {{C::ScaleSmall, false}, {C::ScaleNormal, false}, {C::ScaleLarge, true}}},
        {1,
         {{C::Transparency0, false},
          {C::Transparency5, false},
          {C::Transparency25, false},
          {C::Transparency45, true}}},
        {2, {{C::PositionTop, false}, {C::PositionBottomLeft, true}, {C::PositionDragged, false}}},
    };
    for (const auto& [position, checks] : radios) {
        HMENU submenu = GetSubMenu(indicator, position);
        ASSERT_NE(submenu, nullptr) << position;
        for (const auto& [id, checked] : checks) {
            EXPECT_EQ(radioChecked(submenu, item(id)), checked) << commandId(id);
        }
    }
    EXPECT_EQ(
        menuText(GetSubMenu(indicator, 1), item(SettingsCommand::Transparency45), MF_BYCOMMAND),
        L"45%");

    PopupMenu plain = PopupMenu::build(
        settingsPopupItems(settingsMenuEntries(AppSettings{}, false, false)), true, 1.0f);
    EXPECT_EQ(GetMenuItemCount(plain.get()), 17);
    EXPECT_EQ(GetMenuState(plain.get(), item(SettingsCommand::RemovePicture), MF_BYCOMMAND),
              0xFFFFFFFFu)
        << "no «Убрать фото»";
}

// The settings as the program reads them at start.
AppSettings settingsAtStart(KeyValueStore& store) {
    // Used for the first start and for the reload alike, so a command that writes a value these
    // reads do not pick up shows as a difference between the two.
    AppSettings s;
    loadSettings(store, s);
    s.darkMode = readOnOff(store, L"DarkMode");
    loadStartupSettings(store, s);
    return s;
}

// Reads through the Win32 API instead of RegistryStore, so the check does not lean on the code
// that wrote the value. A missing value or one of another type gives nullopt, which equals no
// number: a setting that was not written cannot pass for a stored 0.
std::optional<DWORD> registryDword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

TEST(SettingsMenuWin32, EveryEntryIsInTheRegistryAtOnceAndReadAtTheNextStart) {
    // Leftover values would change the starting settings, and with them the result of every
    // command that flips one.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    RegistryStore store(kRegistryKey);
    AppSettings settings = settingsAtStart(store);
    std::wstring ffmpeg;
    test::FakeMenuPlatform platform;
    platform.confirmAnswers = {true};  // the Mask question
    SettingsMenuState state{settings, ffmpeg, store, false, true};

    struct Step {
        SettingsCommand id;
        const wchar_t* name;
        DWORD value;
    };
    // The on-off rows expect the opposite of the value an empty key starts with, so Adaptive, on
    // by default, becomes 0. A changed default changes its row. The last three store a chosen
    // number: 25% transparency is kept as 100 - 25 = 75.
    const Step steps[] = {
        {SettingsCommand::Eco, L"Eco", 1},
        {SettingsCommand::Adaptive, L"Adaptive", 0},
        {SettingsCommand::DarkMode, L"DarkMode", 1},
        {SettingsCommand::AutoCopy, L"AutoCopy", 0},
        {SettingsCommand::AutoCompress, L"AutoCompress", 1},
        {SettingsCommand::DoubleWheel, L"DoubleWheel", 1},
        {SettingsCommand::ExclusiveGameKey, L"ExclusiveGameKey", 0},
        {SettingsCommand::CompatibleCapture, L"CompatibleCapture", 0},
        {SettingsCommand::Hardware, L"Hardware", 0},
        {SettingsCommand::Quiet, L"Quiet", 1},
        {SettingsCommand::Mask, L"Mask", 1},
        {SettingsCommand::ScaleSmall, L"IslandScale", 80},
        {SettingsCommand::Transparency25, L"IslandAlpha", 75},
        {SettingsCommand::PositionBottomRight, L"IslandPos", 4},
    };
    for (const Step& step : steps) {
        applySettingsCommand(step.id, state, platform);
        // Read right after each command, before the next one, so a value written only later would
        // fail.
        EXPECT_EQ(registryDword(step.name), step.value) << commandId(step.id);
    }
    // No step names this value, and the key was empty at the start, so the 1 was written during
    // this test.
    EXPECT_EQ(registryDword(L"GameShortcuts"), 1u);

    const AppSettings reloaded = settingsAtStart(store);
    EXPECT_EQ(reloaded.eco, settings.eco);
    EXPECT_EQ(reloaded.adaptive, settings.adaptive);
    EXPECT_EQ(reloaded.darkMode, settings.darkMode);
    EXPECT_EQ(reloaded.autoCopy, settings.autoCopy);
    EXPECT_EQ(reloaded.autoCompress, settings.autoCompress);
    EXPECT_EQ(reloaded.doubleWheel, settings.doubleWheel);
    EXPECT_EQ(reloaded.exclusiveGameKey, settings.exclusiveGameKey);
    EXPECT_EQ(reloaded.gameShortcuts, settings.gameShortcuts);
    EXPECT_EQ(reloaded.compatibleCapture, settings.compatibleCapture);
    EXPECT_EQ(reloaded.hardware, settings.hardware);
    EXPECT_EQ(reloaded.quiet, settings.quiet);
    EXPECT_EQ(reloaded.mask, settings.mask);
    EXPECT_EQ(reloaded.islandScale, 80);
    EXPECT_EQ(reloaded.islandAlpha, 75);
    EXPECT_EQ(reloaded.islandPos, 4);
    // The checks above are EXPECT, which do not leave the test, so this clean-up is reached after
    // a failed one too.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
}

TEST(SettingsMenuWin32, RemovedPictureLeavesAnEmptyWallpaperValue) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    RegistryStore store(kRegistryKey);
    BackgroundPicture picture;
    test::FakeSettingsMenuHost host;
    SettingsMenuWin32 platform(nullptr, picture, store, host);
    platform.removePicture();
    EXPECT_EQ(store.readString(L"Wallpaper", kPathUnits), std::wstring());
    EXPECT_EQ(picture.get(store, L"C:\\nowhere\\Zelk.exe"), nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
}

TEST(SettingsMenuWin32, UncPathsAreRecognised) {
    BackgroundPicture picture;
    MemoryStore store;
    test::FakeSettingsMenuHost host;
    SettingsMenuWin32 platform(nullptr, picture, store, host);
    EXPECT_TRUE(platform.isUncPath(L"\\\\server\\share\\ffmpeg.exe"));
    // The long-path spelling of the same share.
    EXPECT_TRUE(platform.isUncPath(L"\\\\?\\UNC\\server\\share\\ffmpeg.exe"));
    EXPECT_FALSE(platform.isUncPath(L"C:\\ff\\ffmpeg.exe"));
    EXPECT_FALSE(platform.isUncPath(L"ffmpeg.exe"));
}

// The test program copied as ffmpeg.exe into a folder of its own, told how
// to behave by "nvenc-test.txt" beside it.
class NvencTestWin32 : public ::testing::Test {
protected:
    // The behaviour names the folder as well as filling the file, so each behaviour has its own
    // program and its own report. It is narrowed character by character, which keeps ASCII only.
    std::wstring ffmpegThat(const std::wstring& behaviour) {
        const std::wstring dir = folder_.file(behaviour);
        CreateDirectoryW(dir.c_str(), nullptr);
        const std::wstring exe = dir + L"\\ffmpeg.exe";
        EXPECT_TRUE(CopyFileW(test::builtProgram(L"zelk_fake_ffmpeg").c_str(), exe.c_str(), FALSE));
        EXPECT_TRUE(test::writeFile(dir + L"\\nvenc-test.txt",
                                    std::string(behaviour.begin(), behaviour.end())));
        return exe;
    }
    std::vector<std::string> report(const std::wstring& exe) {
        const std::string text =
            test::readFile(exe.substr(0, exe.find_last_of(L'\\')) + L"\\nvenc-report.txt");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            // Without a final newline, end is npos and substr stops at the end of the text. "a\nb"
            // gives "a" and "b"; a trailing newline adds no empty line.
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    // A process handle is signalled once the process ends, so a zero wait that times out means it
    // still runs. A pid that can no longer be opened counts as ended.
    bool runs(DWORD pid) {
        UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
        return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
    }

    test::TempFolder folder_;
    BackgroundPicture picture_;
    MemoryStore store_;
    test::FakeSettingsMenuHost host_;
    // Stays last: members are initialised in the order they are declared, and this one is built
    // from those above.
    SettingsMenuWin32 platform_{nullptr, picture_, store_, host_};
};

TEST_F(NvencTestWin32, ExitCodeZeroPassesWithTheTestArguments) {
    const std::wstring exe = ffmpegThat(L"pass");
    EXPECT_TRUE(platform_.testNvenc(exe));
    const std::vector<std::string> lines = report(exe);
    // One black frame is encoded with h264_nvenc and the output discarded, so no file is left. The
    // order counts, and the last three lines tell what the child was given as standard handles.
    const std::vector<std::string> expected = {
        "arg -f",        "arg lavfi",      "arg -i",       "arg color=black:s=640x360:r=15",
        "arg -frames:v", "arg 1",          "arg -pix_fmt", "arg nv12",
        "arg -c:v",      "arg h264_nvenc", "arg -preset",  "arg p3",
        "arg -tune",     "arg ll",         "arg -f",       "arg null",
        "arg -",         "stdin pipe",     "stdout char",  "stderr char"};
    ASSERT_GE(lines.size(), 1u);
    // The pid differs from run to run, so the first line is checked by its start only and left out
    // of the comparison.
    EXPECT_EQ(lines[0].rfind("pid ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(NvencTestWin32, NonZeroExitCodeOrMissingProgramFails) {
    EXPECT_FALSE(platform_.testNvenc(ffmpegThat(L"fail")));
    EXPECT_FALSE(platform_.testNvenc(folder_.file(L"nowhere\\ffmpeg.exe")));
}

TEST_F(NvencTestWin32, HungFfmpegIsEndedAfterTenSecondsAndFails) {
    const std::wstring exe = ffmpegThat(L"hang");
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(platform_.testNvenc(exe));
    const ULONGLONG elapsed = GetTickCount64() - start;
    // The lower bound shows that the full limit was waited out, not that the start failed; the
    // upper one leaves ten seconds for a slow machine.
    EXPECT_GE(elapsed, 10'000u);
    EXPECT_LT(elapsed, 20'000u);
    const std::vector<std::string> lines = report(exe);
    ASSERT_FALSE(lines.empty());
    // "pid 1234" without its first four characters is 1234.
    const DWORD pid = static_cast<DWORD>(std::stoul(lines[0].substr(4)));
    // Asked with no further wait, so the process must already have ended when testNvenc returns.
    EXPECT_FALSE(runs(pid)) << "the hung ffmpeg still runs";
}

}  // namespace
}  // namespace zelk
