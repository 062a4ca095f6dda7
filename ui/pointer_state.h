#pragma once

// Hover and press of the clickable things of one window, as the pointer
// moves over them (items are numbers; 0 is none). Each step says which items
// look different afterwards, so that a window repaints only those.
namespace zelk {

struct PointerState {
    int hover = 0;
    int pressed = 0;  // where the left button went down, until it is released
};

// At most two items changed their look: the one the pointer left and the one
// it reached.
struct PointerChange {
    int first = 0;
    int second = 0;
    bool any() const { return first != 0 || second != 0; }
};

PointerChange pointerMoved(PointerState& state, int item);
// The pointer left the window (WM_MOUSELEAVE): nothing is hovered; a held
// press stays, to be taken back when the button is released elsewhere.
PointerChange pointerLeft(PointerState& state);
PointerChange pointerPressed(PointerState& state, int item);
// The button came up over `item`: the item to run, when it is the one it
// went down on; 0 otherwise.
int pointerReleased(PointerState& state, int item, PointerChange& change);

}  // namespace zelk
