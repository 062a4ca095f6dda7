#pragma once

#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

namespace zelk {

// The one tooltip control of a window, in the theme's colours and the
// interface font. Tips belong to rectangles of the owner's client area
// (for the windows the program paints itself) or to child controls; the
// control watches the owner's mouse itself (TTF_SUBCLASS).
//
// An area's tip: what TipArea lists, scaled to pixels by the owner.
struct TipArea {
    UINT id;
    float x, y, w, h;  // logical units of the owner's client area
    std::wstring text;
};

class Tooltip {
public:
    Tooltip() = default;
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // False when the control cannot be made; the window then has no tips.
    bool create(HWND owner, bool dark, float scale);
    HWND handle() const { return tip_; }
    void setDark(bool dark);
    // The font, margins and wrapping width for another UI scale.
    void setScale(float scale);

    // Sets, replaces or (with an empty text) removes the tip of an area of
    // the owner's client area, in pixels; `id` names the area.
    void setAreaTip(UINT id, const RECT& area, const std::wstring& text);
    // All the area tips of a window the program paints: those listed, in
    // logical units scaled by `scale` from `origin` (client pixels); every
    // area tip set before and not listed now is removed.
    void setAreaTips(const std::vector<TipArea>& tips, float scale, POINT origin);
    // The same for a child control of the owner.
    void setControlTip(HWND control, const std::wstring& text);

private:
    void setTool(TTTOOLINFOW& tool, const std::wstring& text);

    HWND owner_ = nullptr;
    std::set<UINT_PTR> tools_;  // ids of the tips made
    std::set<UINT> areas_;      // ids of those set by setAreaTips
    HWND tip_ = nullptr;
    HFONT font_ = nullptr;
};

}  // namespace zelk
