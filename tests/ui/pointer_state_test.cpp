/*
 * Feeds moves, presses, releases and leaves into a PointerState and reads back the items to
 * repaint, where 0 stands for no item. A release also returns the item to run, which is nonzero
 * only when the press began on that same item.
 */
#include <gtest/gtest.h>

#include "ui/pointer_state.h"

namespace zelk {
namespace {

TEST(PointerState, HoverChangesRepaintOnlyTheTwoItems) {
    PointerState s;
    PointerChange c = pointerMoved(s, 3);
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.second, 3);
    EXPECT_FALSE(pointerMoved(s, 3).any());  // moving inside the same item repaints nothing
    c = pointerMoved(s, 5);
    EXPECT_EQ(c.first, 3);
    EXPECT_EQ(c.second, 5);
    c = pointerLeft(s);
    EXPECT_EQ(c.first, 5);
    EXPECT_EQ(c.second, 0);
    EXPECT_EQ(s.hover, 0);
}

TEST(PointerState, AClickRunsOnlyWhereItBeganAndEnded) {
    // For {2, 3, 0} the release runs nothing and repaints 2 and 3. For {2, 2, 2} it runs 2, and
    // second stays 0 because one repaint covers the item.
    const struct {
        int down;
        int up;
        int runs;
    } cases[] = {{2, 2, 2}, {2, 3, 0}, {0, 2, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        PointerState s;
        pointerMoved(s, c.down);
        const PointerChange pressed = pointerPressed(s, c.down);
        EXPECT_EQ(pressed.first, c.down);
        PointerChange released;
        EXPECT_EQ(pointerReleased(s, c.up, released), c.runs) << c.down << "→" << c.up;
        EXPECT_EQ(s.pressed, 0);
        EXPECT_EQ(s.hover, c.up);
        // The pressed item loses its pressed look; the item under the
        // pointer now gets its hover.
        EXPECT_EQ(released.first, c.down != 0 ? c.down : 0) << c.down << "→" << c.up;
        EXPECT_EQ(released.second, c.up != c.down ? c.up : 0) << c.down << "→" << c.up;
    }
}

TEST(PointerState, APressHeldOutsideTheWindowIsTakenBackOnRelease) {
    PointerState s;
    pointerPressed(s, 4);
    // Leaving keeps the press, so the release can still name item 4 for repainting.
    pointerLeft(s);
    EXPECT_EQ(s.pressed, 4);
    PointerChange c;
    EXPECT_EQ(pointerReleased(s, 0, c), 0);
    EXPECT_EQ(c.first, 4);
}

}  // namespace
}  // namespace zelk
