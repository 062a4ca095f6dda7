#include "ui/pointer_state.h"

namespace zelk {

namespace {

PointerChange changed(int before, int after) {
    if (before == after) {
        return {};
    }
    return {before, after};
}

}  // namespace

PointerChange pointerMoved(PointerState& state, int item) {
    const int before = state.hover;
    state.hover = item;
    return changed(before, item);
}

PointerChange pointerLeft(PointerState& state) {
    return pointerMoved(state, 0);
}

PointerChange pointerPressed(PointerState& state, int item) {
    state.hover = item;
    state.pressed = item;
    return item != 0 ? PointerChange{item, 0} : PointerChange{};
}

int pointerReleased(PointerState& state, int item, PointerChange& change) {
    const int pressed = state.pressed;
    state.pressed = 0;
    change = {};
    if (pressed != 0) {
        change.first = pressed;
    }
    const PointerChange moved = pointerMoved(state, item);
    if (moved.second != 0 && moved.second != change.first) {
        change.second = moved.second;
    }
    if (moved.first != 0 && change.first == 0) {
        change.first = moved.first;
    }
    return pressed != 0 && pressed == item ? item : 0;
}

}  // namespace zelk
