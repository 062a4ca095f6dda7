/*
 * Builds native popup menus from the tray menu model and reads them back through the Win32 menu
 * API. Fixed inputs go through trayMenuItems, trayPopupItems and PopupMenu::build, and the
 * resulting HMENU is then queried item by item. One test compares the whole menu tree with its
 * model for four app states in both themes. The other pins literal texts, flags and the default
 * item for the recording state.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "overlays/tray_menu_model.h"
#include "ui/popup_menu_win32.h"

namespace zelk {
namespace {

// The literal expectations of the second test rest on these values: autostart gives a check mark,
// keySounds gives none, and gameButtonMode 0 puts the radio mark on GameButtonOff.
TrayMenuInputs recordingInputs() {
    TrayMenuInputs in;
    in.state = AppState::Recording;
    in.startRegistered = in.stopRegistered = in.fallbackRegistered = true;
    in.startKeyName = in.stopKeyName = L"\\";
    in.quickKeyLabel = L"Alt + Z";
    in.autoRecord = true;
    in.autostart = true;
    in.gameButtonMode = 0;
    in.keySounds = false;
    return in;
}

// Use `text` for the caption: info.dwTypeData points at a local buffer of readItem and is no
// longer valid once that returns.
struct ReadItem {
    MENUITEMINFOW info{};
    std::wstring text;
};

ReadItem readItem(HMENU menu, int position) {
    ReadItem item;
    wchar_t text[256] = {};
    // GetMenuItemInfoW needs cbSize set beforehand, and cch must give the buffer size in
    // characters, terminator included.
    item.info.cbSize = sizeof(item.info);
    item.info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    item.info.dwTypeData = text;
    item.info.cch = 256;
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item.info));
    item.text = text;
    return item;
}

// Every item of the model is in the popup menu in its order, with its id,
// text, grey state, check or radio mark and the default in bold.
void expectSameMenu(HMENU menu, const std::vector<TrayMenuItem>& items) {
    // Equal counts make each position below valid. A failed ASSERT leaves only this call, so a bad
    // submenu does not stop the check of its parent's remaining items.
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TrayMenuItem& want = items[i];
        const ReadItem got = readItem(menu, static_cast<int>(i));
        const std::string where = "item " + std::to_string(i) + " " + toUtf8(want.text);
        // For a separator only the type is compared; its id, text and state are ignored.
        if (want.separator) {
            EXPECT_TRUE(got.info.fType & MFT_SEPARATOR) << where;
            continue;
        }
        EXPECT_FALSE(got.info.fType & MFT_SEPARATOR) << where;
        EXPECT_EQ(got.text, want.text) << where;
        EXPECT_EQ((got.info.fState & MFS_DISABLED) != 0, !want.enabled) << where;
        EXPECT_EQ((got.info.fState & MFS_CHECKED) != 0, want.checked) << where;
        EXPECT_EQ((got.info.fType & MFT_RADIOCHECK) != 0, want.radio) << where;
        EXPECT_EQ((got.info.fState & MFS_DEFAULT) != 0, want.isDefault) << where;
        // An item with a submenu is checked by descending into it, and its own id is not compared.
        if (want.submenu.empty()) {
            EXPECT_EQ(got.info.hSubMenu, nullptr) << where;
            EXPECT_EQ(got.info.wID, static_cast<UINT>(commandId(want.id))) << where;
        } else {
            ASSERT_NE(got.info.hSubMenu, nullptr) << where;
            expectSameMenu(got.info.hSubMenu, want.submenu);
        }
    }
}

TEST(TrayMenuWin32Test, TheBuiltMenuReadsBackAsItsModel) {
    for (AppState state :
         {AppState::Idle, AppState::Starting, AppState::Recording, AppState::Stopping}) {
        TrayMenuInputs in = recordingInputs();
        in.state = state;
        const std::vector<TrayMenuItem> items = trayMenuItems(in);
        // Owner-drawn in either theme, it reads back as its model.
        for (bool dark : {false, true}) {
            PopupMenu themed = PopupMenu::build(trayPopupItems(items), dark, 1.0f);
            ASSERT_TRUE(themed);
            expectSameMenu(themed.get(), items);
        }
    }
}

TEST(TrayMenuWin32Test, StatesAndMarksAsTheShellAsksForThem) {
    PopupMenu menu =
        PopupMenu::build(trayPopupItems(trayMenuItems(recordingInputs())), false, 1.0f);
    ASSERT_TRUE(menu);
    HMENU m = menu.get();
    wchar_t text[128] = {};
    ASSERT_GT(GetMenuStringW(m, commandId(TrayCommand::StartStop), text, 128, MF_BYCOMMAND), 0);
    // The tab divides the label from the key name, here a single backslash.
    EXPECT_EQ(std::wstring(text), L"Остановить запись\t\\");
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::Autostart), MF_BYCOMMAND) & MF_CHECKED,
              UINT(MF_CHECKED));
    // GetMenuState returns all bits set for an unknown command, so a zero here also shows that the
    // item exists.
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::KeySounds), MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::CompatibleCapture), MF_BYCOMMAND) & MF_GRAYED,
              UINT(MF_GRAYED));
    // The fallback line has no command of its own: found by its place.
    ASSERT_GT(GetMenuStringW(m, 4, text, 128, MF_BYPOSITION), 0);
    EXPECT_EQ(std::wstring(text), L"Запасная клавиша записи\tCtrl + Shift + F9");
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
    // Both bits are masked together: the item must be neither grey nor checked.
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::EndAutoRecord), MF_BYCOMMAND) &
                  (MF_GRAYED | MF_CHECKED),
              0u);
    // FALSE asks for the id instead of the position. With flags 0 disabled items are skipped, so
    // Open must be enabled too.
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), static_cast<UINT>(commandId(TrayCommand::Open)));

    // GameButtonMode 0: the radio mark sits on "Выключить", found from the
    // top menu by command as the shell finds it.
    ASSERT_GT(GetMenuStringW(m, commandId(TrayCommand::GameButtonOff), text, 128, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::wstring(text), L"Выключить");
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::GameButtonOff), MF_BYCOMMAND) & MF_CHECKED,
              UINT(MF_CHECKED));
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::GameButtonGames), MF_BYCOMMAND) & MF_CHECKED,
              0u);
    EXPECT_EQ(GetMenuState(m, commandId(TrayCommand::GameButtonAll), MF_BYCOMMAND) & MF_CHECKED,
              0u);
    // Stays -1 if no item opens a submenu, which the ASSERT below catches before the value is used
    // as a position.
    int submenuAt = -1;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        if (GetSubMenu(m, i)) {
            submenuAt = i;
        }
    }
    ASSERT_GE(submenuAt, 0);
    ASSERT_GT(GetMenuStringW(m, static_cast<UINT>(submenuAt), text, 128, MF_BYPOSITION), 0);
    EXPECT_EQ(std::wstring(text), L"Кнопка поверх игры");
    HMENU sub = GetSubMenu(m, submenuAt);
    EXPECT_EQ(GetMenuItemCount(sub), 3);
    // The radio type sets the shape of the mark, while MFS_CHECKED says whether it is shown.
    EXPECT_TRUE(readItem(sub, 2).info.fType & MFT_RADIOCHECK);
}

}  // namespace
}  // namespace zelk
