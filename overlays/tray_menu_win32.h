#pragma once

#include <windows.h>

#include <vector>

#include "overlays/tray_menu_model.h"
#include "ui/unique_menu_win32.h"

namespace zelk {

// The popup menu of the tray icon built from its items: ids, texts, grey
// and check or radio marks, the default item in bold. A submenu that
// cannot be created is left out with its entry. Null when no menu could be
// made at all.
UniqueMenu buildTrayMenu(const std::vector<TrayMenuItem>& items);

}  // namespace zelk
