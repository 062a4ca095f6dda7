#pragma once

#include <windows.h>

#include "base/unique_handle_win32.h"

namespace zelk {

struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
// A popup menu and, once attached, its submenus.
using UniqueMenu = UniqueWin32<HMENU, MenuDestroyer>;

}  // namespace zelk
