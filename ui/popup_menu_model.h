#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The program's popup menus as data, and the rules of their owner-drawn
// items: sizes in logical units, colours, and the keys that pick an item.
namespace zelk {

// A line of a menu's title above its items: not an item to choose, drawn
// in the theme's text colours and never highlighted.
enum class MenuTitle {
    None,
    Heading,  // the title itself, bold in the text colour
    Note,     // a line under it, in the subtext colour
};

struct PopupMenuItem {
    int id = 0;
    std::wstring text;  // a "\t" separates the label from its key
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool radio = false;  // the check is drawn as a radio mark
    bool isDefault = false;
    MenuTitle title = MenuTitle::None;   // a title line is disabled as an item
    std::vector<PopupMenuItem> submenu;  // not empty for a submenu entry
};

// How the program's menus look now: the theme and the interface scale.
struct MenuLook {
    bool dark = false;
    float scale = 1.0f;
};

// A menu of choices (the panel's monitor and quality rows): item i has the id
// i + 1 and the current one carries the check mark.
std::vector<PopupMenuItem> choiceMenuItems(const std::vector<std::wstring>& labels,
                                           std::size_t current);

// The label, and the key text drawn at the right.
struct MenuItemText {
    std::wstring label;
    std::wstring key;
};
MenuItemText splitMenuText(const std::wstring& text);

// The look of an item, in logical units: the items are as tall as the
// panel's rows allow in a menu and use the panel's text size.
inline constexpr int kMenuItemHeight = 32;
inline constexpr int kMenuSeparatorHeight = 9;
inline constexpr int kMenuMarkColumn = 34;    // left of the label: check and radio marks
inline constexpr int kMenuKeyGap = 32;        // between the label and its key
inline constexpr int kMenuArrowColumn = 26;   // right of a submenu entry
inline constexpr int kMenuRightPadding = 16;  // after the key
inline constexpr int kMenuInset = 4;          // the highlight's distance to the menu's edge
inline constexpr int kMenuHighlightRadius = 6;
inline constexpr float kMenuTextSize = 14.0f;

// Width of an item from the widths of its label and key text (units).
int menuItemWidth(float labelWidth, float keyWidth, bool hasSubmenu);

struct MenuItemColours {
    std::uint32_t background;
    std::uint32_t text;
    std::uint32_t key;
    std::uint32_t mark;
};
// Colours of an item on the menu's card: highlighted under the pointer or
// the keyboard, grey when disabled.
MenuItemColours menuItemColours(bool dark, bool highlighted, bool enabled);
// The colour of a title line on the menu's card.
std::uint32_t menuTitleColour(bool dark, MenuTitle title);
// The menu's background and its separators.
std::uint32_t menuBackground(bool dark);
std::uint32_t menuSeparator(bool dark);
// The line around the menu.
std::uint32_t menuBorder(bool dark);

// A letter typed in an open menu (WM_MENUCHAR): the next enabled item after
// `current` (−1 for none) whose label starts with it, in any case. `execute`
// when it is the only such item, as with a stock menu's mnemonic; −1 when
// there is none.
struct MenuKeyChoice {
    int index = -1;
    bool execute = false;
};
MenuKeyChoice menuKeyChoice(const std::vector<PopupMenuItem>& items, int current, wchar_t typed);

}  // namespace zelk
