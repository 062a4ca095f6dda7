/*
 * Keeps a floating card's window either layered with a shadow margin or cut to a region. attach
 * picks the form, and a failed push turns a layered window into a region one until the next
 * attach. Both place and push refresh cutTop_, from which cardOrigin follows.
 */
#include "app/floating_card_win32.h"

#include <algorithm>

#include "app/overlay_window_win32.h"
#include "ui/soft_shadow.h"

namespace zelk {

void FloatingCard::attach(HWND window, bool layered, int corner, float scale) {
    window_ = window;
    layered_ = layered && window &&
               (GetWindowLongPtrW(window, GWL_EXSTYLE) & static_cast<LONG_PTR>(WS_EX_LAYERED));
    setLook(corner, scale);
}

void FloatingCard::setLook(int corner, float scale) {
    corner_ = corner;
    margin_ = shadowMargin(ShadowLook{}, scale);
}

void FloatingCard::place(const Rect& card, UINT flags) {
    if (!window_) {
        return;
    }
    if (!layered_ && !(flags & SWP_NOSIZE)) {
        setRoundWindowRegion(window_, card.width(), card.height(), corner_, false);
    }
    const int m = margin();
    const int cut = cutAbove(card);
    if (cut != cutTop_) {
        // The window's height follows the margin cut above the card.
        flags &= ~static_cast<UINT>(SWP_NOSIZE);
        cutTop_ = cut;
    }
    SetWindowPos(window_, HWND_TOPMOST, card.left - m, card.top - m + cutTop_, card.width() + 2 * m,
                 card.height() + 2 * m - cutTop_, SWP_NOACTIVATE | flags);
}

bool FloatingCard::push(const LayeredPicture& picture, const Rect& card) {
    if (!window_ || !layered_) {
        return false;
    }
    cutTop_ = cutAbove(card);
    if (picture.margin == margin_ && pushLayered(window_, picture, card.left, card.top, cutTop_)) {
        return true;
    }
    useRegion(card);
    return false;
}

int FloatingCard::cutAbove(const Rect& card) const {
    if (!layered_ || screenTop_ == INT_MIN) {
        return 0;
    }
    // With screenTop_ 0, margin_ 24 and a card at top 10, the window would start at -14, so 14
    // rows are cut; a card at 24 or lower loses none.
    return std::clamp(screenTop_ - (card.top - margin_), 0, margin_);
}

// The window keeps its place and takes the card's size and shape; from now
// on it paints itself.
void FloatingCard::useRegion(const Rect& card) {
    layered_ = false;
    cutTop_ = 0;
    SetWindowLongPtrW(
        window_, GWL_EXSTYLE,
        GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    // layered_ is already false, so the margin is 0 here, and without SWP_NOSIZE the region gets
    // set.
    place(card, SWP_NOZORDER);
}

}  // namespace zelk
