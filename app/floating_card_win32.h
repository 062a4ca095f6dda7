#pragma once

#include <windows.h>

#include <climits>

#include "base/platform_types.h"
#include "ui/layered_paint_win32.h"

namespace zelk {

// The window of a floating card (the replay bar, the quick panel): a
// per-pixel-alpha layered window whose picture holds the card with smooth
// corners and its soft shadow in a transparent margin round it; or, where
// the window refuses that, the card alone, cut to its shape by a window
// region and painted on WM_PAINT. Places and points are the card's: while
// layered the window is larger by the margin on every side.
class FloatingCard {
public:
    // `window` was made with WS_EX_LAYERED when `layered`; without, it goes
    // straight to its region. `corner` is the region's corner ellipse in
    // pixels.
    void attach(HWND window, bool layered, int corner, float scale);
    // The UI scale or the corner changed.
    void setLook(int corner, float scale);
    // The window never reaches above `top` (its monitor's): the shadow's
    // margin is cut there. A layered window partly above the screen is
    // normal on Windows, but Wine shows it all black.
    void keepBelow(int top) { screenTop_ = top; }
    bool layered() const { return layered_; }
    // Pixels from the window's edge to the card.
    int margin() const { return layered_ ? margin_ : 0; }
    // The card's top-left in client pixels.
    POINT cardOrigin() const { return POINT{margin(), margin() - cutTop_}; }

    // Puts the window round the card at `card` (screen pixels), topmost and
    // without activating it, and gives a region-shaped window its region
    // unless `flags` hold SWP_NOSIZE.
    void place(const Rect& card, UINT flags = 0);
    // Shows the picture with its card at `card`. False when the window is
    // painted instead (layering failed now or before): the caller
    // invalidates it and paints the card on WM_PAINT.
    bool push(const LayeredPicture& picture, const Rect& card);

private:
    void useRegion(const Rect& card);
    // Rows of the margin above the card cut at the screen's top.
    int cutAbove(const Rect& card) const;

    HWND window_ = nullptr;
    bool layered_ = true;
    int margin_ = 0;
    int corner_ = 0;
    int screenTop_ = INT_MIN;
    int cutTop_ = 0;
};

}  // namespace zelk
