#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "overlays/tray_menu_model.h"

namespace zelk {

struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
// A popup menu and, once attached, its submenus.
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

// The popup menu of the tray icon built from its items: ids, texts, grey
// and check or radio marks, the default item in bold. A submenu that
// cannot be created is left out with its entry. Null when no menu could be
// made at all.
UniqueMenu buildTrayMenu(const std::vector<TrayMenuItem>& items);

}  // namespace zelk
