/*
 * Opens real Windows menus and checks both their HMENU data and their pixels. Tracking a menu
 * blocks the calling thread until the menu closes, so each on-screen test starts a watcher thread
 * that finds the menu window, takes pictures and posts keys to it. The pictures are shared by
 * reference and are compared only after the watcher is joined. Each watcher also has a fallback
 * that closes the menu, so that a key without effect ends in a failed check and not in an endless
 * wait.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/theme_colours.h"
#include "overlays/tray_menu_model.h"
#include "tests/support/test_window_win32.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_picture_win32.h"
#include "tests/ui/gdiplus_test_win32.h"
#include "ui/draw_win32.h"
#include "ui/panel_model.h"
#include "ui/popup_menu_win32.h"
#include "ui/settings_menu_model.h"

namespace zelk {
namespace {

class PopupMenuWin32 : public test::GdiplusTest {};

// All three keys count as registered here, and the start and stop keys share one name.
TrayMenuInputs idleInputs() {
    TrayMenuInputs in;
    in.startRegistered = in.stopRegistered = in.fallbackRegistered = true;
    in.startKeyName = in.stopKeyName = L"\\";
    in.quickKeyLabel = L"Alt + Z";
    return in;
}

// The open menu of this process, once it is on the screen.
HWND shownMenu() {
    // The class name #32768 belongs to the menus of all processes, so a window counts only if its
    // process id is ours. When no menu exists the candidate is null, pid keeps its 0 and the wait
    // goes on. If the time runs out the result is null, which callers have to check.
    HWND found = nullptr;
    test::waitUntil(
        [&] {
            HWND candidate = FindWindowW(L"#32768", nullptr);
            DWORD pid = 0;
            GetWindowThreadProcessId(candidate, &pid);
            if (candidate && pid == GetCurrentProcessId() && IsWindowVisible(candidate)) {
                found = candidate;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

TEST_F(PopupMenuWin32, ThemedItemsReadBackLikeStockOnes) {
    const std::vector<PopupMenuItem> items =
        settingsPopupItems(settingsMenuEntries(AppSettings{}, false, true));
    PopupMenu menu = PopupMenu::build(items, true, 1.0f);
    ASSERT_TRUE(menu);
    HMENU m = menu.get();
    ASSERT_EQ(GetMenuItemCount(m), static_cast<int>(items.size()));
    wchar_t text[128] = {};
    // MF_BYCOMMAND looks the item up by its id 4, wherever it stands in the menu, while
    // MF_BYPOSITION below counts from 0.
    ASSERT_GT(GetMenuStringW(m, 4, text, 128, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::wstring(text), L"NVIDIA NVENC · запись и экспорт…");
    EXPECT_NE(GetMenuState(m, 4, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_NE(GetMenuState(m, 3, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    // The first index 2 is the indicator submenu of the settings menu, the second its position
    // submenu. Id 40 is the first position there and the one that default settings check.
    HMENU position = GetSubMenu(GetSubMenu(m, 2), 2);
    ASSERT_NE(position, nullptr);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    // GetMenuItemInfoW fills in only what the mask asks for. The radio and owner-draw flags come
    // with MIIM_FTYPE, the check mark with MIIM_STATE.
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(position, 40, FALSE, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
}

// The tray menu on the screen in both themes: painted in the menu's card
// colour (never blank), the keyboard's highlight changes pixels, and a typed
// letter runs the one item that starts with it.
TEST_F(PopupMenuWin32, PaintsInTheThemeHighlightsAndRunsATypedLetter) {
    const struct {
        bool dark;
        float scale;
        const wchar_t* name;
    } looks[] = {{false, 1.0f, L"menu-tray-light"},
                 {true, 1.0f, L"menu-tray-dark"},
                 {true, 1.5f, L"menu-tray-dark-150"}};
    for (const auto& look : looks) {
        const bool dark = look.dark;
        SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << look.scale);
        test::TestWindow owner(L"ZelkMenuOwnerTest", L"Menu owner", RECT{40, 40, 240, 140});
        ASSERT_NE(owner.handle(), nullptr);
        owner.bringToFront();
        PopupMenu menu =
            PopupMenu::build(trayPopupItems(trayMenuItems(idleInputs())), dark, look.scale);
        ASSERT_TRUE(menu);
        const std::uint32_t card = menuBackground(dark);
        const std::uint32_t hover = menuItemColours(dark, true, true).background;
        test::WindowPicture plain;
        test::WindowPicture highlighted;
        // The watcher must be running before track() is called, because track() does not return
        // while the menu is open.
        std::thread watcher([&] {
            HWND shown = shownMenu();
            if (!shown) {
                return;
            }
            plain = capturePainted(shown, card, 10000);
            test::savePicture(plain, look.name);
            PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
            // The key is only posted, so the highlight shows up some time later. The capture is
            // repeated until the hover colour appears, and if it never does, the last picture
            // stays for the checks below.
            test::waitUntil(
                [&] {
                    highlighted = test::captureWindow(shown);
                    return highlighted.count(hover) > 0;
                },
                10000);
            test::savePicture(highlighted, std::wstring(look.name) + L"-highlight");
            PostMessageW(shown, WM_CHAR, L'з', 0);
            // If the letter did not run an item, Esc closes the menu. track() then returns
            // something other than KeySounds and the test fails without hanging.
            if (!test::waitUntil([&] { return !IsWindowVisible(shown); }, 5000)) {
                PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
        const int chosen = menu.track(owner.handle(), TPM_LEFTALIGN | TPM_TOPALIGN, 400, 120);
        watcher.join();
        EXPECT_EQ(chosen, commandId(TrayCommand::KeySounds));
        EXPECT_FALSE(plain.blank());
        // Text, key names and separators cover part of the menu, so the card colour has to fill
        // more than a third of it, not all.
        EXPECT_GT(plain.count(card), plain.pixels.size() / 3);
        EXPECT_GT(test::differingPixels(plain, highlighted), 0u);
        EXPECT_GT(highlighted.count(hover), 0u);
        // Items as tall as the scale makes them: 10 items and 3 separators.
        EXPECT_GE(plain.height, 10 * scaled(kMenuItemHeight, look.scale));
    }
}

// A menu headed by its title and a note under it (as the game menu is): both
// lines drawn in the theme's text colours, not grey, never highlighted, and
// still disabled lines the keyboard steps over to the first item.
TEST_F(PopupMenuWin32, TitleLinesAreDrawnInTheThemeAndLeadToTheItems) {
    // Title lines are disabled and carry id 0, the value track() gives when nothing was chosen.
    // Only lines with MenuTitle::None can be run.
    const auto line = [](int id, const wchar_t* text, MenuTitle title) {
        PopupMenuItem item;
        item.id = id;
        item.text = text;
        item.title = title;
        item.enabled = title == MenuTitle::None;
        return item;
    };
    PopupMenuItem separator;
    separator.separator = true;
    const std::vector<PopupMenuItem> items = {
        line(0, L"Выберите окно игры для записи всего экрана", MenuTitle::Heading),
        line(0, L"При переходе в другое окно запись сохранится", MenuTitle::Note),
        separator,
        line(1, L"Silver Palace", MenuTitle::None),
        separator,
        line(2, L"Отмена", MenuTitle::None)};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::TestWindow owner(L"ZelkMenuOwnerTest", L"Menu owner", RECT{40, 40, 240, 140});
        ASSERT_NE(owner.handle(), nullptr);
        owner.bringToFront();
        PopupMenu menu = PopupMenu::build(items, dark, 1.0f);
        ASSERT_TRUE(menu);
        wchar_t text[128] = {};
        // Both title lines have id 0, so a lookup by command could not tell them apart. Their
        // position can.
        ASSERT_GT(GetMenuStringW(menu.get(), 0, text, 128, MF_BYPOSITION), 0);
        EXPECT_EQ(std::wstring(text), items[0].text);
        EXPECT_NE(GetMenuState(menu.get(), 0, MF_BYPOSITION) & MF_DISABLED, 0u);
        EXPECT_NE(GetMenuState(menu.get(), 1, MF_BYPOSITION) & MF_DISABLED, 0u);

        const std::uint32_t card = menuBackground(dark);
        const std::uint32_t hover = menuItemColours(dark, true, true).background;
        test::WindowPicture plain;
        test::WindowPicture onTitle;
        test::WindowPicture onItem;
        std::thread watcher([&] {
            HWND shown = shownMenu();
            if (!shown) {
                return;
            }
            // Painted: the card first, then the title lines' texts on it.
            capturePainted(shown, card, 10000);
            test::waitUntil(
                [&] {
                    plain = test::captureWindow(shown);
                    return plain.count(palette(dark).text) > 0 &&
                           plain.count(palette(dark).subtext) > 0;
                },
                10000);
            test::savePicture(plain, dark ? L"menu-game-dark" : L"menu-game-light");
            // The first Down reaches the title: nothing lights up.
            PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
            onTitle = capturePainted(shown, card, 2000);
            // With the first Down this makes three: heading, note, then the item with id 1. The
            // separator before that item is not a stop of its own.
            PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
            test::waitUntil(
                [&] {
                    onItem = test::captureWindow(shown);
                    return onItem.count(hover) > 0;
                },
                10000);
            // Enter is posted once the hover colour has been seen, so it runs the highlighted item
            // and its id comes back from track().
            PostMessageW(shown, WM_KEYDOWN, VK_RETURN, 0);
            if (!test::waitUntil([&] { return !IsWindowVisible(shown); }, 5000)) {
                PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
            }
        });
        const int chosen = menu.track(owner.handle(), TPM_LEFTALIGN | TPM_TOPALIGN, 400, 120);
        watcher.join();
        EXPECT_EQ(chosen, 1) << "three steps down reach the first window";
        EXPECT_FALSE(plain.blank());
        EXPECT_EQ(plain.count(controlColours(dark).disabledText), 0u) << "no grey line";
        EXPECT_GT(plain.count(palette(dark).text), 0u);
        EXPECT_GT(plain.count(palette(dark).subtext), 0u) << "the note";
        // The title was the current line when this picture was asked for, so the hover colour
        // would show here if title lines were lit like items.
        EXPECT_EQ(onTitle.count(hover), 0u) << "a title line is never highlighted";
        EXPECT_GT(onItem.count(hover), 0u);
    }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Every menu window of this process on the screen, the newest last.
std::vector<HWND> shownMenus() {
    // FindWindowExW searches on from the window given as its second argument, so passing w back in
    // steps to the next menu window until null ends the loop. Windows of other processes and
    // hidden ones are left out.
    std::vector<HWND> menus;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w)) {
            menus.push_back(w);
        }
    }
    return menus;
}

// The settings menu with its submenus, reached with the keyboard: Down to
// "Индикатор записи", Right opens its submenu in the theme, Esc twice closes
// everything and nothing is chosen.
TEST_F(PopupMenuWin32, SubmenusOpenWithTheKeyboardInTheTheme) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::TestWindow owner(L"ZelkMenuOwnerTest", L"Menu owner", RECT{40, 40, 240, 140});
        ASSERT_NE(owner.handle(), nullptr);
        owner.bringToFront();
        AppSettings settings;
        settings.islandAlpha = 75;
        PopupMenu menu = PopupMenu::build(
            settingsPopupItems(settingsMenuEntries(settings, true, false)), dark, 1.0f);
        ASSERT_TRUE(menu);
        const std::uint32_t card = menuBackground(dark);
        test::WindowPicture top;
        test::WindowPicture submenu;
        std::thread watcher([&] {
            HWND shown = shownMenu();
            if (!shown) {
                return;
            }
            top = capturePainted(shown, card, 10000);
            test::savePicture(top, dark ? L"menu-settings-dark" : L"menu-settings-light");
            // The first Down selects the first entry, so three of them reach index 2, the
            // indicator submenu, past Eco and Adaptive.
            for (int i = 0; i < 3; ++i) {
                PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
            }
            PostMessageW(shown, WM_KEYDOWN, VK_RIGHT, 0);
            HWND inner = nullptr;
            // A submenu opens in a window of its own, so any menu window other than the first one
            // is the submenu. It exists before it is painted, which is why the wait goes on until
            // the card colour fills more than a third of the picture.
            test::waitUntil(
                [&] {
                    const std::vector<HWND> menus = shownMenus();
                    for (HWND m : menus) {
                        if (m != shown) {
                            inner = m;
                        }
                    }
                    if (!inner) {
                        return false;
                    }
                    submenu = test::captureWindow(inner);
                    return submenu.count(card) > submenu.pixels.size() / 3 && !submenu.blank();
                },
                10000);
            test::savePicture(
                submenu, dark ? L"menu-settings-submenu-dark" : L"menu-settings-submenu-light");
            // Esc closes the submenu, a second Esc the menu.
            PostMessageW(inner ? inner : shown, WM_KEYDOWN, VK_ESCAPE, 0);
            // The second Esc has to wait until at most one menu is left. Sent sooner, it could
            // arrive while the submenu is still closing.
            test::waitUntil([&] { return shownMenus().size() <= 1; }, 5000);
            PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
            if (!test::waitUntil([&] { return shownMenus().empty(); }, 5000)) {
                // WM_CANCELMODE asks the owner window to end its menu mode, which does not depend
                // on a menu window taking the key.
                PostMessageW(owner.handle(), WM_CANCELMODE, 0, 0);
            }
        });
        const int chosen = menu.track(owner.handle(), TPM_LEFTALIGN | TPM_TOPALIGN, 300, 100);
        watcher.join();
        // 0 means that the menu was closed without a choice.
        EXPECT_EQ(chosen, 0);
        EXPECT_FALSE(top.blank());
        EXPECT_FALSE(submenu.blank());
        EXPECT_GT(submenu.count(card), submenu.pixels.size() / 3);
    }
}

}  // namespace
}  // namespace zelk
