#include "app/floating_card_win32.h"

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
    SetWindowPos(window_, HWND_TOPMOST, card.left - m, card.top - m, card.width() + 2 * m,
                 card.height() + 2 * m, SWP_NOACTIVATE | flags);
}

bool FloatingCard::push(const LayeredPicture& picture, const Rect& card) {
    if (!window_ || !layered_) {
        return false;
    }
    if (picture.margin == margin_ && pushLayered(window_, picture, card.left, card.top)) {
        return true;
    }
    useRegion(card);
    return false;
}

// The window keeps its place and takes the card's size and shape; from now
// on it paints itself.
void FloatingCard::useRegion(const Rect& card) {
    layered_ = false;
    SetWindowLongPtrW(
        window_, GWL_EXSTYLE,
        GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    place(card, SWP_NOZORDER);
}

}  // namespace zelk
