#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace zelk {

struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
// A popup menu and, once attached, its submenus.
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

}  // namespace zelk
