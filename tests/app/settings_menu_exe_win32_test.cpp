#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/app/zelk_exe_fixture_win32.h"
#include "ui/settings_menu_model.h"

// The settings menu of the real Zelk.exe, driven as a user would: the
// "Настройки" button, the arrow keys and Enter in the popup menu; each
// choice is in the registry at once and holds after a restart.
namespace zelk {
namespace {

// Keys from the top of the menu (the first Down selects the first entry;
// separators are skipped).
const std::vector<WPARAM> kEco = {VK_DOWN};
const std::vector<WPARAM> kAdaptive = {VK_DOWN, VK_DOWN};
const std::vector<WPARAM> kSmallIndicator = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT};
const std::vector<WPARAM> kTransparency25 = {VK_DOWN, VK_DOWN,  VK_DOWN, VK_RIGHT,
                                             VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN};
// 12, 13, the indicator, 1, 14, 8, 2, 11, 10, 9, 3, 4, 5, then 6.
const std::vector<WPARAM> kMask(14, VK_DOWN);

std::optional<std::uint32_t> stored(const wchar_t* name) {
    RegistryStore store(kRegistryKey);
    return store.readDword(name);
}

class SettingsMenuExe : public ZelkExe {
protected:
    // Opens the menu with the "Настройки" button and chooses an entry.
    bool choose(const ZelkProcess& zelk, HWND window, const std::vector<WPARAM>& keys,
                const wchar_t* picture = nullptr) {
        openMenu(window);
        HWND menu = nullptr;
        if (!test::waitUntil([&] { return (menu = test::findPopupMenu(zelk.id())) != nullptr; },
                             kLimit)) {
            ADD_FAILURE() << "the settings menu did not open";
            return false;
        }
        if (picture) {
            test::keepPicture(menu, picture);
        }
        for (WPARAM key : keys) {
            PostMessageW(window, WM_KEYDOWN, key, 0);
        }
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    }

    // The pointer goes out of the way first: an entry under it would be
    // selected before the first key.
    static void openMenu(HWND window) {
        SetCursorPos(0, 0);
        test::clickButton(window, 18);
    }

    bool waitStored(const wchar_t* name, std::uint32_t value) {
        return test::waitUntil([&] { return stored(name) == value; }, 10'000);
    }

    // The menu has closed and no message box is open.
    bool menuClosed(const ZelkProcess& zelk) {
        return test::waitUntil([&] { return test::findPopupMenu(zelk.id()) == nullptr; }, kLimit) &&
               test::findMessageBox(zelk.id()) == nullptr;
    }

    void exitAndWait(ZelkProcess& zelk, HWND window) {
        test::clickButton(window, 14);
        ASSERT_EQ(zelk.waitExit(kLimit), 0);
    }
};

TEST_F(SettingsMenuExe, ChoicesAreStoredAtOnceAndHoldAfterARestart) {
    {
        ZelkProcess zelk;
        HWND window = waitForWindow();
        ASSERT_NE(window, nullptr);

        ASSERT_TRUE(choose(zelk, window, kEco, L"settings-menu"));
        EXPECT_TRUE(waitStored(L"Eco", 1));
        EXPECT_TRUE(menuClosed(zelk));

        ASSERT_TRUE(choose(zelk, window, kAdaptive));
        EXPECT_TRUE(waitStored(L"Adaptive", 0));

        ASSERT_TRUE(choose(zelk, window, kSmallIndicator));
        EXPECT_TRUE(waitStored(L"IslandScale", 80));

        ASSERT_TRUE(choose(zelk, window, kTransparency25));
        EXPECT_TRUE(waitStored(L"IslandAlpha", 75));

        // Mask on asks first.
        ASSERT_TRUE(choose(zelk, window, kMask));
        HWND box = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
        EXPECT_EQ(test::messageBoxText(box), kQuestionMask);
        EXPECT_FALSE(stored(L"Mask")) << "nothing is stored before the answer";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(waitStored(L"Mask", 1));
        EXPECT_TRUE(menuClosed(zelk));
        exitAndWait(zelk, window);
    }
    EXPECT_EQ(stored(L"IslandScale"), 80u);
    EXPECT_EQ(stored(L"IslandAlpha"), 75u);

    // After the restart each entry starts from the stored value: Eco and
    // Adaptive flip back, and Mask, on now, goes off without a question.
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(choose(zelk, window, kEco));
    EXPECT_TRUE(waitStored(L"Eco", 0));
    ASSERT_TRUE(choose(zelk, window, kAdaptive));
    EXPECT_TRUE(waitStored(L"Adaptive", 1));
    ASSERT_TRUE(choose(zelk, window, kMask));
    EXPECT_TRUE(waitStored(L"Mask", 0));
    EXPECT_TRUE(menuClosed(zelk)) << "turning Mask off asks nothing";
    EXPECT_EQ(stored(L"IslandScale"), 80u);
    exitAndWait(zelk, window);
}

TEST_F(SettingsMenuExe, DismissedMenuChangesNothing) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    openMenu(window);
    ASSERT_TRUE(test::waitUntil([&] { return test::findPopupMenu(zelk.id()) != nullptr; }, kLimit));
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(menuClosed(zelk));
    EXPECT_FALSE(stored(L"Eco"));
    EXPECT_FALSE(stored(L"Adaptive"));
    // The window takes commands again: the menu is not left open.
    EXPECT_TRUE(choose(zelk, window, kEco));
    EXPECT_TRUE(waitStored(L"Eco", 1));
    exitAndWait(zelk, window);
}

}  // namespace
}  // namespace zelk
