#include "ui/popup_menu_model.h"

#include "base/theme_colours.h"

namespace zelk {

std::vector<PopupMenuItem> choiceMenuItems(const std::vector<std::wstring>& labels,
                                           std::size_t current) {
    std::vector<PopupMenuItem> items;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        PopupMenuItem item;
        item.id = static_cast<int>(i + 1);
        item.text = labels[i];
        item.checked = i == current;
        items.push_back(std::move(item));
    }
    return items;
}

MenuItemText splitMenuText(const std::wstring& text) {
    const std::size_t tab = text.find(L'\t');
    if (tab == std::wstring::npos) {
        return {text, {}};
    }
    return {text.substr(0, tab), text.substr(tab + 1)};
}

int menuItemWidth(float labelWidth, float keyWidth, bool hasSubmenu) {
    float width = kMenuMarkColumn + labelWidth + kMenuRightPadding;
    if (keyWidth > 0) {
        width += kMenuKeyGap + keyWidth;
    }
    if (hasSubmenu) {
        width += kMenuArrowColumn;
    }
    return static_cast<int>(width + 0.999f);
}

MenuItemColours menuItemColours(bool dark, bool highlighted, bool enabled) {
    const Palette& theme = palette(dark);
    const ControlColours& controls = controlColours(dark);
    MenuItemColours colours;
    colours.background = highlighted ? controls.hover : theme.card;
    colours.text = enabled ? theme.text : controls.disabledText;
    colours.key = enabled ? theme.subtext : controls.disabledText;
    colours.mark = enabled ? controls.check : controls.disabledText;
    return colours;
}

std::uint32_t menuTitleColour(bool dark, MenuTitle title) {
    return title == MenuTitle::Note ? palette(dark).subtext : palette(dark).text;
}

std::uint32_t menuBackground(bool dark) {
    return palette(dark).card;
}

std::uint32_t menuSeparator(bool dark) {
    return palette(dark).line;
}

std::uint32_t menuBorder(bool dark) {
    return controlColours(dark).fieldBorder;
}

namespace {

// Latin and Cyrillic letters in lower case, whatever the C library's locale.
wchar_t lowerLetter(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'А' && c <= L'Я')) {
        return static_cast<wchar_t>(c + 32);
    }
    if (c == L'Ё') {
        return L'ё';
    }
    return c;
}

}  // namespace

MenuKeyChoice menuKeyChoice(const std::vector<PopupMenuItem>& items, int current, wchar_t typed) {
    const wchar_t wanted = lowerLetter(typed);
    const int count = static_cast<int>(items.size());
    MenuKeyChoice choice;
    int matches = 0;
    for (int step = 1; step <= count; ++step) {
        const int index = ((current < 0 ? -1 : current) + step) % count;
        const PopupMenuItem& item = items[static_cast<std::size_t>(index)];
        if (item.separator || !item.enabled || item.title != MenuTitle::None || item.text.empty() ||
            lowerLetter(item.text[0]) != wanted) {
            continue;
        }
        if (matches++ == 0) {
            choice.index = index;
        }
    }
    choice.execute = matches == 1;
    return choice;
}

}  // namespace zelk
