/*
 * Wraps one common-controls tooltip window and keeps track of which tips it holds. Area tips and
 * control tips differ only in the TTTOOLINFOW they fill in; both end in setTool, which chooses
 * between adding, updating and deleting. The create call has to succeed first, because before that
 * the setters send nothing to a control. setAreaTips works on top of the single-area call and
 * remembers its last list to find the tips that have gone.
 */
#include "ui/tooltip_win32.h"

#include <uxtheme.h>

#include <cmath>

#include "base/theme_colours.h"
#include "ui/draw_win32.h"
#include "ui/panel_model.h"

namespace zelk {

namespace {

// Swaps the byte order: 0x112233 (red first) becomes the COLORREF 0x332211.
COLORREF colorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

// The window goes first because it still uses the font, which it doesn't own.
Tooltip::~Tooltip() {
    if (tip_) {
        DestroyWindow(tip_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

bool Tooltip::create(HWND owner, bool dark, float scale) {
    // A repeated call keeps the existing control and ignores the new owner, theme and scale.
    if (tip_) {
        return true;
    }
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    owner_ = owner;
    // TTS_NOPREFIX leaves ampersands in the text as they are, and TTS_ALWAYSTIP shows tips even
    // while the owner is inactive.
    tip_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                           nullptr);
    if (!tip_) {
        return false;
    }
    // Without the visual style the control takes the theme's colours.
    SetWindowTheme(tip_, L"", L"");
    // Both calls return early without tip_, so they can only follow its creation.
    setScale(scale);
    setDark(dark);
    return true;
}

void Tooltip::setScale(float scale) {
    if (!tip_) {
        return;
    }
    // The negative height asks for character height rather than cell height: scale 1.5 gives 19.5,
    // rounded to -20. If no font can be made, the previous one stays in use.
    HFONT font = CreateFontW(-static_cast<int>(std::lround(13 * scale)), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, uiFontFamily().c_str());
    if (font) {
        SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The control no longer holds the old font.
        if (font_) {
            DeleteObject(font_);
        }
        font_ = font;
    }
    // At scale 1.5 this is 9 pixels at the sides and 4 above and below.
    const int pad = static_cast<int>(std::lround(6 * scale));
    RECT margin{pad, pad / 2, pad, pad / 2};
    SendMessageW(tip_, TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    // Long paths wrap at about the panel's width.
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, static_cast<LPARAM>(std::lround(420 * scale)));
}

void Tooltip::setDark(bool dark) {
    if (!tip_) {
        return;
    }
    const ControlColours& colours = controlColours(dark);
    SendMessageW(tip_, TTM_SETTIPBKCOLOR, colorRef(colours.tooltip), 0);
    SendMessageW(tip_, TTM_SETTIPTEXTCOLOR, colorRef(colours.tooltipText), 0);
}

// tools_ decides between add and update, so it must mirror what the control holds. Area ids and
// control handles share this one set.
void Tooltip::setTool(TTTOOLINFOW& tool, const std::wstring& text) {
    const bool exists = tools_.count(tool.uId) != 0;
    if (text.empty()) {
        tools_.erase(tool.uId);
        if (exists) {
            SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        return;
    }
    // The field is not const, though these messages only read the text.
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    if (exists) {
        SendMessageW(tip_, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        // Recorded only when the control accepted it, so after a failure the next call tries to
        // add again.
        tools_.insert(tool.uId);
    }
}

void Tooltip::setAreaTip(UINT id, const RECT& area, const std::wstring& text) {
    if (!tip_) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = owner_;
    tool.uId = id;
    tool.rect = area;
    setTool(tool, text);
}

void Tooltip::setAreaTips(const std::vector<TipArea>& tips, float scale, POINT origin) {
    std::set<UINT> listed;
    for (const TipArea& tip : tips) {
        listed.insert(tip.id);
    }
    // Only ids from the previous setAreaTips call are dropped; a tip set directly through
    // setAreaTip is not in areas_ and stays. setAreaTip doesn't touch areas_, so the loop may call
    // it.
    for (UINT id : areas_) {
        if (listed.count(id) == 0) {
            setAreaTip(id, RECT{}, L"");
        }
    }
    for (const TipArea& tip : tips) {
        // The far edges are scaled from the sum, not from the width alone, so areas that touch in
        // logical units (10 + 20 and 30) share the same pixel edge.
        const RECT area{origin.x + scaled(tip.x, scale), origin.y + scaled(tip.y, scale),
                        origin.x + scaled(tip.x + tip.w, scale),
                        origin.y + scaled(tip.y + tip.h, scale)};
        setAreaTip(tip.id, area, tip.text);
    }
    areas_ = listed;
}

void Tooltip::setControlTip(HWND control, const std::wstring& text) {
    if (!tip_) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId a window handle, so the tip covers the whole control and needs no
    // rectangle.
    tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    tool.hwnd = owner_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    setTool(tool, text);
}

}  // namespace zelk
