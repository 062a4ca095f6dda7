/*
 * Turns the menu model into a native popup menu, entry by entry in list order. An entry with
 * children has its submenu built first by the same function, then attached, and ownership moves to
 * the parent only once the insertion has succeeded.
 */
#include "overlays/tray_menu_win32.h"

namespace zelk {

namespace {

bool appendItem(HMENU menu, const TrayMenuItem& item, HMENU submenu) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    // The current count is the position after the last entry, so this appends.
    const UINT position = static_cast<UINT>(GetMenuItemCount(menu));
    if (item.separator) {
        info.fMask = MIIM_FTYPE;
        info.fType = MFT_SEPARATOR;
        return InsertMenuItemW(menu, position, TRUE, &info) != FALSE;
    }
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    info.fType = MFT_STRING | (item.radio ? MFT_RADIOCHECK : 0);
    info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) |
                  (item.checked ? MFS_CHECKED : MFS_UNCHECKED) | (item.isDefault ? MFS_DEFAULT : 0);
    info.wID = static_cast<UINT>(item.id);
    // The field is not const because the structure also serves for reading; inserting does not
    // modify the text.
    info.dwTypeData = const_cast<wchar_t*>(item.text.c_str());
    if (submenu) {
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = submenu;
    }
    return InsertMenuItemW(menu, position, TRUE, &info) != FALSE;
}

}  // namespace

UniqueMenu buildTrayMenu(const std::vector<TrayMenuItem>& items) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        return menu;
    }
    for (const TrayMenuItem& item : items) {
        if (item.submenu.empty()) {
            appendItem(menu.get(), item, nullptr);
            continue;
        }
        UniqueMenu submenu = buildTrayMenu(item.submenu);
        // The parent destroys an attached submenu with itself.
        if (submenu && appendItem(menu.get(), item, submenu.get())) {
            submenu.release();
        }
    }
    return menu;
}

}  // namespace zelk
