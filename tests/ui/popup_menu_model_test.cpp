/*
 * Checks the popup menu's logic on plain PopupMenuItem lists, without opening a menu. The lists
 * are written by hand, made from choice texts or converted from the settings entries. The tests
 * then look at what a typed letter selects, how text splits into label and key, how wide an item
 * gets and which radio marks arrive.
 */
#include <gtest/gtest.h>

#include "base/theme_colours.h"
#include "overlays/tray_menu_model.h"
#include "ui/popup_menu_model.h"
#include "ui/settings_menu_model.h"

namespace zelk {
namespace {

PopupMenuItem item(const wchar_t* text, bool enabled = true) {
    PopupMenuItem i;
    i.text = text;
    i.enabled = enabled;
    return i;
}

PopupMenuItem separator() {
    PopupMenuItem i;
    i.separator = true;
    return i;
}

TEST(PopupMenuModel, ATypedLetterPicksTheNextEnabledItemAndRunsAnOnlyOne) {
    const std::vector<PopupMenuItem> items = {item(L"Открыть Зелк 1.22"),
                                              item(L"Быстрая панель\tAlt + Z"),
                                              separator(),
                                              item(L"Начать запись\t\\"),
                                              item(L"Запасная клавиша", false),
                                              item(L"Папка с записями"),
                                              item(L"Проверять обновления"),
                                              item(L"Звук старта"),
                                              item(L"Проверить обновления…"),
                                              item(L"Выйти")};
    // Indexes count the separator at 2 as well. The search starts after the current item and
    // wraps: from 8 it passes the end and stops at 5, and from 3 the letter н comes all the way
    // round to 3. An item is executed only when it is the sole enabled match.
    const struct {
        int current;
        wchar_t typed;
        int index;
        bool execute;
    } cases[] = {
        {-1, L'з', 7, true},    // the grey "Запасная клавиша" does not count
        {-1, L'З', 7, true},    // upper case too
        {-1, L'п', 5, false},   // three items start with П: select the first
        {5, L'п', 6, false},    // then the next one
        {8, L'п', 5, false},    // and round again
        {-1, L'b', -1, false},  // nothing starts with it
        {-1, L'в', 9, true},   {3, L'н', 3, true},  // the item itself when it is the only one
    };
    for (const auto& c : cases) {
        const MenuKeyChoice choice = menuKeyChoice(items, c.current, c.typed);
        EXPECT_EQ(choice.index, c.index) << c.current << " " << static_cast<int>(c.typed);
        EXPECT_EQ(choice.execute, c.execute) << c.current << " " << static_cast<int>(c.typed);
    }
    // An empty list has no item to start from or wrap to, so the answer is -1.
    EXPECT_EQ(menuKeyChoice({}, -1, L'а').index, -1);
}

TEST(PopupMenuModel, ChoicesAreNumberedFromOneAndTheCurrentIsChecked) {
    const std::vector<PopupMenuItem> items =
        choiceMenuItems({L"MP4  ·  1080p  ·  30 к/с", L"MP4  ·  720p  ·  30 к/с"}, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[1].id, 2);
    // Ids start at 1 but the current choice is an index from 0, so current 1 checks the item with
    // id 2.
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(items[1].text, L"MP4  ·  720p  ·  30 к/с");
    // Index 5 lies outside a list of one, which leaves every item unchecked.
    EXPECT_FALSE(choiceMenuItems({L"a"}, 5)[0].checked);
}

TEST(PopupMenuModel, LabelKeyAndWidth) {
    EXPECT_EQ(splitMenuText(L"Быстрая панель\tAlt + Z").label, L"Быстрая панель");
    EXPECT_EQ(splitMenuText(L"Быстрая панель\tAlt + Z").key, L"Alt + Z");
    EXPECT_EQ(splitMenuText(L"Выйти").key, L"");
    EXPECT_EQ(menuItemWidth(100, 0, false), kMenuMarkColumn + 100 + kMenuRightPadding);
    EXPECT_EQ(menuItemWidth(100, 50, true),
              kMenuMarkColumn + 100 + kMenuKeyGap + 50 + kMenuArrowColumn + kMenuRightPadding);
    // A fractional width is rounded up, 100.2 to 101, so the column is never narrower than the
    // text.
    EXPECT_EQ(menuItemWidth(100.2f, 0, false), kMenuMarkColumn + 101 + kMenuRightPadding);
}

TEST(PopupMenuModel, SettingsEntriesKeepTheirRadioChecks) {
    AppSettings s;
    s.islandScale = 125;
    s.islandAlpha = 60;
    s.islandPos = 3;
    const std::vector<PopupMenuItem> items =
        settingsPopupItems(settingsMenuEntries(s, true, false));
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items[0].id, 12);
    EXPECT_EQ(items[0].text, L"Экорежим · GDI, 540p, 15 к/с");
    EXPECT_TRUE(items[3].separator);
    const PopupMenuItem& indicator = items[2];
    ASSERT_EQ(indicator.submenu.size(), 3u);
    // Scale 125 checks id 22 and position 3 checks id 43. Alpha 60 is not among the offered values
    // and falls to id 33, the 45% entry.
    const std::vector<std::pair<std::size_t, int>> checkedIds = {{0, 22}, {1, 33}, {2, 43}};
    for (const auto& [index, id] : checkedIds) {
        for (const PopupMenuItem& choice : indicator.submenu[index].submenu) {
            EXPECT_TRUE(choice.radio) << choice.id;
            EXPECT_EQ(choice.checked, choice.id == id) << choice.id;
        }
    }
}

}  // namespace
}  // namespace zelk
