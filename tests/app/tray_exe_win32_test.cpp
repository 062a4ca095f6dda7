#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <optional>

#include "app/autostart_win32.h"
#include "base/app_messages.h"
#include "base/text.h"
#include "overlays/tray_menu_model.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "ui/controller_texts.h"

namespace zelk {
namespace {

// The tray icon and its menu in the real program: the menu is opened by the
// icon's right click and worked with the keyboard, as a user would.
class TrayMenuExe : public ZelkExe {
protected:
    void SetUp() override {
        ZelkExe::SetUp();
        RegistryStore(kRegistryKey).writeDword(L"AutoCopy", 0);
    }

    // The inputs the menu of a fresh start with the default keys is built from.
    static TrayMenuInputs freshStart(AppState state) {
        TrayMenuInputs in;
        in.state = state;
        in.startRegistered = in.stopRegistered = in.fallbackRegistered = true;
        in.startKeyName = in.stopKeyName = L"\\";
        return in;
    }

    // Arrow presses from "nothing selected" to the item `id`: separators are
    // passed over, grey items are not.
    static int downsTo(const TrayMenuInputs& in, TrayCommand id) {
        int downs = 0;
        for (const TrayMenuItem& item : trayMenuItems(in)) {
            if (item.separator) {
                continue;
            }
            ++downs;
            if (item.submenu.empty() && item.id == id) {
                return downs;
            }
            if (item.text == kTrayGameButtonMenu && id >= TrayCommand::GameButtonOff &&
                id <= TrayCommand::GameButtonAll) {
                return downs;
            }
        }
        ADD_FAILURE() << "no item " << commandId(id);
        return 0;
    }

    static void press(WORD key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            INPUT keys[2] = {};
            keys[0].type = keys[1].type = INPUT_KEYBOARD;
            keys[0].ki.wVk = keys[1].ki.wVk = key;
            keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, keys, sizeof(INPUT));
        }
    }

    // Keys straight into the menu's loop: once the recording start hid the
    // main window, no window of the program holds the keyboard focus.
    static void postKey(HWND menu, WPARAM key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            PostMessageW(menu, WM_KEYDOWN, key, 1);
            PostMessageW(menu, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
        }
    }

    // The open popup menu of the program, null when none is shown.
    static HWND shownMenu(DWORD processId) {
        HWND found = nullptr;
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w && !found;
             w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == processId && IsWindowVisible(w)) {
                found = w;
            }
        }
        return found;
    }

    // A right click on the tray icon; the menu once it is on screen.
    HWND openMenu(const ZelkProcess& zelk, HWND window) {
        PostMessageW(window, kMessageTrayCallback, 1, WM_RBUTTONUP);
        HWND menu = nullptr;
        test::waitUntil([&] { return (menu = shownMenu(zelk.id())) != nullptr; }, kLimit);
        return menu;
    }

    bool menuCloses(const ZelkProcess& zelk) {
        return test::waitUntil([&] { return shownMenu(zelk.id()) == nullptr; }, kLimit);
    }

    static std::optional<std::uint32_t> stored(const wchar_t* name) {
        return RegistryStore(kRegistryKey).readDword(name);
    }

    // Whether the shell holds an icon 1 of the window (a modify without
    // any field changes nothing).
    static bool trayIconThere(HWND window) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = window;
        data.uID = 1;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
};

TEST_F(TrayMenuExe, SwitchesAreStoredTheMomentTheyAreChosen) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(test::waitUntil([window] { return trayIconThere(window); }, kLimit));
    EXPECT_FALSE(stored(L"KeySounds").has_value()) << "nothing is written before a change";

    HWND menu = openMenu(zelk, window);
    ASSERT_TRUE(menu) << "no popup menu after the icon's right click";
    test::keepPicture(menu, L"e2e-tray-menu-idle");
    const TrayMenuInputs idle = freshStart(AppState::Idle);
    press(VK_DOWN, downsTo(idle, TrayCommand::KeySounds));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil([] { return stored(L"KeySounds") == 0u; }, kLimit))
        << "the switch is written at once, not at exit";

    // The submenu: right arrow opens it on its first item.
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(idle, TrayCommand::GameButtonOff));
    press(VK_RIGHT);
    press(VK_DOWN, 2);
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil([] { return stored(L"GameButtonMode") == 0u; }, kLimit));

    // Turned on again from a menu that shows it off.
    TrayMenuInputs changed = idle;
    changed.keySounds = false;
    changed.gameButtonMode = 0;
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(changed, TrayCommand::KeySounds));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil([] { return stored(L"KeySounds") == 1u; }, kLimit));

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    EXPECT_FALSE(trayIconThere(window));
}

TEST_F(TrayMenuExe, TheStartItemStartsAndTheSameItemStopsTheRecording) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(freshStart(AppState::Idle), TrayCommand::StartStop));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));

    // While recording the same place holds "Остановить запись".
    HWND menu = openMenu(zelk, window);
    ASSERT_TRUE(menu);
    test::keepPicture(menu, L"e2e-tray-menu-recording");
    press(VK_DOWN, downsTo(freshStart(AppState::Recording), TrayCommand::StartStop));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    expectOnePlayableAvi();
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// The start/stop item acts on the state the menu was opened in: a recording
// started or finished from the panel while the menu was open is left alone.
TEST_F(TrayMenuExe, TheStartStopItemDoesTheSafeThingAfterTheStateChanged) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    const TrayMenuInputs idle = freshStart(AppState::Idle);
    HWND menu = openMenu(zelk, window);
    ASSERT_TRUE(menu);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    postKey(menu, VK_DOWN, downsTo(idle, TrayCommand::StartStop));  // "Начать запись" as shown
    postKey(menu, VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_FALSE(waitForTitle(
        window, [](const std::wstring& t) { return !isStatistics(t); }, 1500))
        << "a menu opened while idle stopped the recording";

    menu = openMenu(zelk, window);
    ASSERT_TRUE(menu);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    postKey(menu, VK_DOWN, downsTo(freshStart(AppState::Recording), TrayCommand::StartStop));
    postKey(menu, VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_FALSE(waitForTitle(
        window, [](const std::wstring& t) { return t != kAppTitle; }, 1500))
        << "a menu opened while recording started a new one";
    expectOnePlayableAvi();
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Started into the tray, the program is reached through the menu's first
// item, the default one.
TEST_F(TrayMenuExe, TheOpenItemBringsBackAWindowFromTheTray) {
    ZelkProcess zelk(L"--tray");
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(test::waitUntil([window] { return trayIconThere(window); }, kLimit));
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(freshStart(AppState::Idle), TrayCommand::Open));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// The shell lost the icon without announcing a restart: the next update
// adds it again at once, so the close box still hides the window into the
// tray instead of minimising it.
TEST_F(TrayMenuExe, AnIconTheShellLostIsAddedAgainAndTheCloseBoxStillHides) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([window] { return trayIconThere(window); }, kLimit));
    ASSERT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(trayIconThere(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window)) << "minimised: the icon was not added back";
    EXPECT_TRUE(trayIconThere(window));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// A disabled main window (a dialog of the program is up) opens no menu.
TEST_F(TrayMenuExe, NoMenuOverADisabledMainWindow) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EnableWindow(window, FALSE);
    PostMessageW(window, kMessageTrayCallback, 1, WM_RBUTTONUP);
    EXPECT_FALSE(test::waitUntil([&] { return shownMenu(zelk.id()) != nullptr; }, 1500));
    EnableWindow(window, TRUE);
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_ESCAPE);
    ASSERT_TRUE(menuCloses(zelk));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// The panel's switch waits for the idle state; the menu's item does not.
TEST_F(TrayMenuExe, TheAutostartItemWorksDuringARecording) {
    const std::wstring shortcut = startupShortcutPath();
    ASSERT_FALSE(shortcut.empty());
    DeleteFileW(shortcut.c_str());
    auto exists = [&shortcut] {
        return GetFileAttributesW(shortcut.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, isStatistics)) << toUtf8(test::windowText(window));

    const TrayMenuInputs recording = freshStart(AppState::Recording);
    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(recording, TrayCommand::Autostart));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil(exists, kLimit));

    ASSERT_TRUE(openMenu(zelk, window));
    press(VK_DOWN, downsTo(recording, TrayCommand::Autostart));
    press(VK_RETURN);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_TRUE(test::waitUntil([&] { return !exists(); }, kLimit));
    EXPECT_EQ(test::findMessageBox(zelk.id()), nullptr);
    // The recording goes on: its statistics come back with the next second.
    EXPECT_TRUE(waitForTitle(window, isStatistics)) << toUtf8(test::windowText(window));

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    DeleteFileW(shortcut.c_str());
}

TEST_F(TrayMenuExe, OpeningTheMenuCancelsAKeyCaptureAndKeepsTheOldKey) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    SetForegroundWindow(window);
    ASSERT_TRUE(test::waitUntil([window] { return GetForegroundWindow() == window; }, kLimit));
    HWND startKey = test::panelButton(window, PanelButton::StartKey);
    test::clickButton(window, PanelButton::StartKey);
    ASSERT_TRUE(
        test::waitUntil([&] { return test::windowText(startKey) == L"Старт Нажмите…"; }, kLimit));

    ASSERT_TRUE(openMenu(zelk, window));
    EXPECT_EQ(test::windowText(startKey), L"Старт \\") << "the capture ends when the menu opens";
    press(VK_ESCAPE);
    ASSERT_TRUE(menuCloses(zelk));
    EXPECT_EQ(test::windowText(window), kAppTitle) << "a menu closed with Esc does nothing";

    // The old key is registered again: it starts a recording.
    press(VK_OEM_5);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    expectOnePlayableAvi();
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

}  // namespace
}  // namespace zelk
