#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "base/gdi_handles_win32.h"
#include "ui/popup_menu_model.h"
#include "ui/unique_menu_win32.h"

namespace zelk {

// A popup menu of owner-drawn items in the panel's font, size and palette.
// The menu keeps every item's id, text, grey state, check or radio mark,
// default item, separators and submenus, so that it reads back like a stock
// one; while it is tracked the owner window's measuring, drawing and typed
// letters of these items are answered here.
class PopupMenu {
public:
    PopupMenu() = default;
    ~PopupMenu();
    PopupMenu(PopupMenu&&) noexcept = default;
    PopupMenu& operator=(PopupMenu&&) noexcept = default;

    // Null (false) when no menu could be made at all; a submenu that cannot
    // be made is left out with its entry. `scale` is the interface scale.
    static PopupMenu build(const std::vector<PopupMenuItem>& items, bool dark, float scale);
    static PopupMenu build(const std::vector<PopupMenuItem>& items, const MenuLook& look) {
        return build(items, look.dark, look.scale);
    }

    HMENU get() const { return menu_.get(); }
    explicit operator bool() const { return static_cast<bool>(menu_); }
    void reset();

    // TrackPopupMenu(flags | TPM_RETURNCMD) for owner at (x, y): the chosen
    // command, 0 when dismissed.
    int track(HWND owner, UINT flags, int x, int y);

    struct Level;
    struct Entry;

private:
    bool append(HMENU menu, Level& level, const PopupMenuItem& item);

    UniqueMenu menu_;
    UniqueBrush background_;
    bool dark_ = false;
    float scale_ = 1.0f;
    // The data each owner-drawn item points to, and each menu's items in
    // order (for typed letters).
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Level>> levels_;

    friend LRESULT CALLBACK popupMenuOwnerProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT ownerMessage(HWND owner, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void measure(MEASUREITEMSTRUCT& item) const;
    void draw(const DRAWITEMSTRUCT& item) const;
};

}  // namespace zelk
