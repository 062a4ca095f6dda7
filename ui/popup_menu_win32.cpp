#include "ui/popup_menu_win32.h"

// GDI+ and the common controls' window subclassing, after windows.h.
#include <objidl.h>
#include <gdiplus.h>
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/draw_win32.h"
#include "ui/panel_model.h"

namespace zelk {

using namespace Gdiplus;

struct PopupMenu::Entry {
    PopupMenuItem item;  // without its submenu
    MenuItemText text;
    bool hasSubmenu = false;
};

struct PopupMenu::Level {
    HMENU menu = nullptr;
    std::vector<PopupMenuItem> items;  // in menu order, as built
};

namespace {

constexpr UINT_PTR kOwnerSubclassId = 0x4D454E55;

COLORREF colorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

float textWidth(Graphics& g, const std::wstring& text, bool bold) {
    if (text.empty()) {
        return 0;
    }
    StringFormat format;
    format.SetFormatFlags(StringFormatFlagsNoWrap | StringFormatFlagsMeasureTrailingSpaces);
    RectF bounds;
    g.MeasureString(text.c_str(), -1, &uiFont(kMenuTextSize, bold), PointF(0, 0), &format, &bounds);
    return bounds.Width;
}

// The menu windows' frame: a line in the theme instead of the system's grey
// (and the card colour under a thicker frame). Each "#32768" window shown
// while one of our menus is tracked gets it: caught when it is created, and
// when it first idles for the windows the system keeps and shows again.
struct FrameHook {
    HHOOK hook = nullptr;
    bool dark = false;
};
thread_local FrameHook frameHook;
constexpr UINT_PTR kFrameSubclassId = 0x46524D45;
constexpr const wchar_t* kFrameProperty = L"Zelk.MenuFrame";

void paintMenuFrame(HWND menu, HDC dc, bool dark) {
    RECT window{};
    GetWindowRect(menu, &window);
    RECT client{};
    GetClientRect(menu, &client);
    MapWindowPoints(menu, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    const UniqueBrush card(CreateSolidBrush(colorRef(menuBackground(dark))));
    const UniqueBrush border(CreateSolidBrush(colorRef(menuBorder(dark))));
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &window, card.get());
    FrameRect(dc, &window, border.get());
    RestoreDC(dc, saved);
}

LRESULT CALLBACK menuFrameProc(HWND menu, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR dark) {
    switch (message) {
        case WM_NCPAINT: {
            HDC dc = GetWindowDC(menu);
            if (dc) {
                paintMenuFrame(menu, dc, dark != 0);
                ReleaseDC(menu, dc);
            }
            return 0;
        }
        case WM_PAINT: {
            // Where the menu has no frame of its own (Wine draws its line
            // inside the client area), the outermost ring of the client
            // becomes the frame.
            const LRESULT result = DefSubclassProc(menu, message, wParam, lParam);
            RECT window{};
            RECT client{};
            GetWindowRect(menu, &window);
            GetClientRect(menu, &client);
            if (client.right == window.right - window.left &&
                client.bottom == window.bottom - window.top) {
                if (HDC dc = GetDC(menu)) {
                    const UniqueBrush border(CreateSolidBrush(colorRef(menuBorder(dark != 0))));
                    FrameRect(dc, &client, border.get());
                    ReleaseDC(menu, dc);
                }
            }
            return result;
        }
        case WM_PRINT: {
            // The opening animation prints the window: its frame comes from here too.
            const LRESULT result = DefSubclassProc(menu, message, wParam,
                                                   lParam & ~static_cast<LPARAM>(PRF_NONCLIENT));
            if (lParam & PRF_NONCLIENT) {
                paintMenuFrame(menu, reinterpret_cast<HDC>(wParam), dark != 0);
            }
            return result;
        }
        case WM_NCDESTROY:
            RemovePropW(menu, kFrameProperty);
            RemoveWindowSubclass(menu, menuFrameProc, kFrameSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(menu, message, wParam, lParam);
}

bool isMenuWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32768";
}

void themeMenuFrame(HWND menu, bool dark) {
    // The property holds the theme the frame was painted for, plus one.
    const auto wanted = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dark ? 2 : 1));
    if (!isMenuWindow(menu) || GetPropW(menu, kFrameProperty) == wanted) {
        return;
    }
    SetPropW(menu, kFrameProperty, wanted);
    // A second call for the same window only replaces its theme.
    SetWindowSubclass(menu, menuFrameProc, kFrameSubclassId, dark ? 1 : 0);
    SetWindowPos(menu, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT CALLBACK frameHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (message->message == WM_CREATE) {
            themeMenuFrame(message->hwnd, frameHook.dark);
        }
    }
    return CallNextHookEx(frameHook.hook, code, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK popupMenuOwnerProc(HWND owner, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data) {
    bool handled = false;
    const LRESULT result =
        reinterpret_cast<PopupMenu*>(data)->ownerMessage(owner, message, wParam, lParam, handled);
    return handled ? result : DefSubclassProc(owner, message, wParam, lParam);
}

PopupMenu::~PopupMenu() {
    reset();
}

void PopupMenu::reset() {
    // The menu goes first: its items point into the entries.
    menu_.reset();
    entries_.clear();
    levels_.clear();
    background_.reset();
}

bool PopupMenu::append(HMENU menu, Level& level, const PopupMenuItem& item) {
    auto entry = std::make_unique<Entry>();
    entry->item = item;
    entry->item.submenu.clear();
    entry->text = splitMenuText(item.text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    const UINT position = static_cast<UINT>(GetMenuItemCount(menu));
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(entry.get());
    if (item.separator) {
        info.fType = MFT_SEPARATOR | MFT_OWNERDRAW;
    } else {
        // The text stays on the item: it reads back, and the shell's
        // accessibility sees it, although the item is drawn here.
        info.fMask |= MIIM_STATE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_OWNERDRAW | (item.radio ? MFT_RADIOCHECK : 0);
        const bool enabled = item.enabled && item.title == MenuTitle::None;
        info.fState = (enabled ? MFS_ENABLED : MFS_DISABLED) |
                      (item.checked ? MFS_CHECKED : MFS_UNCHECKED) |
                      (item.isDefault ? MFS_DEFAULT : 0);
        info.wID = static_cast<UINT>(item.id);
        info.dwTypeData = const_cast<wchar_t*>(item.text.c_str());
    }
    UniqueMenu submenu;
    if (!item.submenu.empty()) {
        submenu.reset(CreatePopupMenu());
        auto inner = std::make_unique<Level>();
        inner->menu = submenu.get();
        if (!submenu) {
            return false;
        }
        for (const PopupMenuItem& child : item.submenu) {
            if (append(submenu.get(), *inner, child)) {
                inner->items.push_back(child);
            }
        }
        levels_.push_back(std::move(inner));
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = submenu.get();
        entry->hasSubmenu = true;
    }
    if (!InsertMenuItemW(menu, position, TRUE, &info)) {
        return false;
    }
    // The parent destroys an attached submenu with itself.
    submenu.release();
    entries_.push_back(std::move(entry));
    return true;
}

PopupMenu PopupMenu::build(const std::vector<PopupMenuItem>& items, bool dark, float scale) {
    PopupMenu popup;
    popup.dark_ = dark;
    popup.scale_ = scale > 0 ? scale : 1.0f;
    popup.menu_.reset(CreatePopupMenu());
    if (!popup.menu_) {
        return popup;
    }
    auto top = std::make_unique<Level>();
    top->menu = popup.menu_.get();
    for (const PopupMenuItem& item : items) {
        if (popup.append(popup.menu_.get(), *top, item)) {
            top->items.push_back(item);
        }
    }
    popup.levels_.push_back(std::move(top));
    popup.background_.reset(CreateSolidBrush(colorRef(menuBackground(dark))));
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    info.hbrBack = popup.background_.get();
    SetMenuInfo(popup.menu_.get(), &info);
    return popup;
}

int PopupMenu::track(HWND owner, UINT flags, int x, int y) {
    if (!menu_) {
        return 0;
    }
    const bool subclassed = SetWindowSubclass(owner, popupMenuOwnerProc, kOwnerSubclassId,
                                              reinterpret_cast<DWORD_PTR>(this)) != FALSE;
    const FrameHook outer = frameHook;
    frameHook.dark = dark_;
    frameHook.hook =
        SetWindowsHookExW(WH_CALLWNDPROC, frameHookProc, nullptr, GetCurrentThreadId());
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu_.get(), flags | TPM_RETURNCMD, x, y, 0, owner, nullptr));
    if (frameHook.hook) {
        UnhookWindowsHookEx(frameHook.hook);
    }
    frameHook = outer;
    if (subclassed) {
        RemoveWindowSubclass(owner, popupMenuOwnerProc, kOwnerSubclassId);
    }
    return chosen;
}

LRESULT PopupMenu::ownerMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    const auto ours = [this](ULONG_PTR data) {
        return std::any_of(entries_.begin(), entries_.end(), [data](const auto& entry) {
            return reinterpret_cast<ULONG_PTR>(entry.get()) == data;
        });
    };
    switch (message) {
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_MENU && ours(item->itemData)) {
                measure(*item);
                handled = true;
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_MENU && ours(item->itemData)) {
                draw(*item);
                handled = true;
                return TRUE;
            }
            break;
        }
        case WM_ENTERIDLE:
            if (wParam == MSGF_MENU) {
                themeMenuFrame(reinterpret_cast<HWND>(lParam), dark_);
            }
            break;
        case WM_MENUCHAR: {
            HMENU menu = reinterpret_cast<HMENU>(lParam);
            for (const auto& level : levels_) {
                if (level->menu != menu) {
                    continue;
                }
                int current = -1;
                for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) {
                        current = i;
                    }
                }
                const MenuKeyChoice choice =
                    menuKeyChoice(level->items, current, static_cast<wchar_t>(LOWORD(wParam)));
                handled = true;
                if (choice.index < 0) {
                    return MAKELRESULT(0, MNC_IGNORE);
                }
                return MAKELRESULT(choice.index, choice.execute ? MNC_EXECUTE : MNC_SELECT);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

void PopupMenu::measure(MEASUREITEMSTRUCT& item) const {
    const auto* entry = reinterpret_cast<const Entry*>(item.itemData);
    if (entry->item.separator) {
        item.itemWidth = 1;
        item.itemHeight = static_cast<UINT>(scaled(kMenuSeparatorHeight, scale_));
        return;
    }
    const UniqueScreenDc screen(GetDC(nullptr));
    Graphics g(screen.get());
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    const float label = textWidth(g, entry->text.label,
                                  entry->item.isDefault || entry->item.title == MenuTitle::Heading);
    const float key = textWidth(g, entry->text.key, false);
    item.itemWidth =
        static_cast<UINT>(scaled(menuItemWidth(label, key, entry->hasSubmenu), scale_));
    item.itemHeight = static_cast<UINT>(scaled(kMenuItemHeight, scale_));
}

void PopupMenu::draw(const DRAWITEMSTRUCT& item) const {
    const auto* entry = reinterpret_cast<const Entry*>(item.itemData);
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool enabled = !(item.itemState & (ODS_DISABLED | ODS_GRAYED));
    const MenuTitle title = entry->item.title;
    const bool highlighted = (item.itemState & ODS_SELECTED) != 0 && title == MenuTitle::None;
    const bool checked = (item.itemState & ODS_CHECKED) != 0;
    const MenuItemColours colours = menuItemColours(dark_, highlighted, enabled);
    // Double-buffered; the world is in logical units of the item.
    const UniqueMemoryDc memory(CreateCompatibleDC(item.hDC));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(item.hDC, width, height));
    if (!memory || !bitmap) {
        return;
    }
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    {
        Graphics g(memory.get());
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
        g.Clear(opaque(menuBackground(dark_)));
        g.ScaleTransform(scale_, scale_);
        const float w = static_cast<float>(width) / scale_;
        const float h = static_cast<float>(height) / scale_;
        const float m = h / 2;
        if (entry->item.separator) {
            SolidBrush line(opaque(menuSeparator(dark_)));
            g.FillRectangle(&line, RectF(12, std::floor(m), w - 24, 1));
        } else {
            if (highlighted) {
                fillRoundRect(g, colours.background, kMenuInset, 2, w - 2 * kMenuInset, h - 4,
                              kMenuHighlightRadius);
            }
            if (checked && entry->item.radio) {
                SolidBrush dot(opaque(colours.mark));
                g.FillEllipse(&dot, RectF(13, m - 4, 8, 8));
            } else if (checked) {
                Pen pen(opaque(colours.mark), 1.9f);
                pen.SetLineJoin(LineJoinRound);
                pen.SetLineCap(LineCapRound, LineCapRound, DashCapRound);
                const PointF tick[] = {{12, m}, {15.5f, m + 3.5f}, {22, m - 4}};
                g.DrawLines(&pen, tick, 3);
            }
            const float right = w - kMenuRightPadding - (entry->hasSubmenu ? kMenuArrowColumn : 0);
            if (title != MenuTitle::None) {
                drawText(g, entry->text.label, kMenuMarkColumn, 0, right - kMenuMarkColumn, h,
                         kMenuTextSize, menuTitleColour(dark_, title), title == MenuTitle::Heading,
                         TextAlign::Near, false);
            } else {
                drawText(g, entry->text.label, kMenuMarkColumn, 0, right - kMenuMarkColumn, h,
                         kMenuTextSize, colours.text, entry->item.isDefault, TextAlign::Near,
                         false);
            }
            if (!entry->text.key.empty()) {
                drawText(g, entry->text.key, kMenuMarkColumn, 0, right - kMenuMarkColumn, h,
                         kMenuTextSize, colours.key, false, TextAlign::Far, false);
            }
            if (entry->hasSubmenu) {
                Pen chevron(opaque(colours.key), 1.6f);
                chevron.SetLineJoin(LineJoinRound);
                chevron.SetLineCap(LineCapRound, LineCapRound, DashCapRound);
                const PointF points[] = {{w - 20, m - 4}, {w - 16, m}, {w - 20, m + 4}};
                g.DrawLines(&chevron, points, 3);
            }
        }
    }
    BitBlt(item.hDC, r.left, r.top, width, height, memory.get(), 0, 0, SRCCOPY);
    SelectObject(memory.get(), previous);
    // The system draws its own submenu arrow after this message; the item is
    // complete, so nothing more may reach it.
    ExcludeClipRect(item.hDC, r.left, r.top, r.right, r.bottom);
}

}  // namespace zelk
