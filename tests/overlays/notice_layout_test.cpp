/*
 * Checks where the notice goes on the screen, which part of it a point hits, when it hides itself
 * and how it slides in. Times and pointer positions are passed in as plain numbers, so no window,
 * clock or waiting is needed. The timer test is a chain: one NoticeTimer goes through a series of
 * calls, and each step relies on the state the one before left behind.
 */
#include <gtest/gtest.h>

#include "overlays/notice_layout.h"

namespace zelk {
namespace {

// The offsets also give the size: 376 − 16 = 360 wide, and 139 − 16 = 123 or 92 − 16 = 76 high,
// depending on the second argument.
TEST(NoticePlacement, BottomRightOfTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    EXPECT_EQ(noticePlacement(work, true, 1.0, std::nullopt),
              (Rect{1920 - 376, 1040 - 139, 1920 - 16, 1040 - 16}));
    EXPECT_EQ(noticePlacement(work, false, 1.0, std::nullopt),
              (Rect{1920 - 376, 1040 - 92, 1920 - 16, 1040 - 16}));
    // At 150 %: 376 → 564, 139 → 208.5 → 209, 360 → 540, 123 → 184.5 → 185.
    EXPECT_EQ(noticePlacement(work, true, 1.5, std::nullopt),
              (Rect{1920 - 564, 1040 - 209, 1920 - 564 + 540, 1040 - 209 + 185}));
}

TEST(NoticePlacement, SitsAboveALingeringIndicator) {
    const Rect work{0, 0, 1920, 1040};
    // The pill at the bottom right (IslandPos 4): notice 10 units above it.
    const Rect pill{1920 - 14 - 64, 1040 - 14 - 30, 1920 - 14, 1040 - 14};
    // The pill's top is 996, so the notice ends at 986 and, being 123 high, starts at 863.
    const Rect moved = noticePlacement(work, true, 1.0, pill);
    EXPECT_EQ(moved.top, pill.top - 133);
    EXPECT_EQ(moved.bottom, pill.top - 10);
    EXPECT_EQ(moved.left, 1920 - 376);
    // The pill at the top: the notice stays where it is.
    const Rect top{928, 14, 992, 44};
    EXPECT_EQ(noticePlacement(work, true, 1.0, top),
              noticePlacement(work, true, 1.0, std::nullopt));
    // Never above the work area.
    const Rect low{0, 60, 1920, 200};
    // Ten units above this pill the notice would start at 100 − 10 − 123 = −33, so its top is held
    // at 60.
    EXPECT_EQ(noticePlacement(low, true, 1.0, Rect{1800, 100, 1864, 130}).top, 60);
}

TEST(NoticeHitTest, ElementsInUnits) {
    struct Case {
        std::int32_t x, y;
        bool video;
        NoticeElement element;
    };
    // Neighbouring points pin the edges: 173 still hits the order number and 174 misses, 183
    // misses and 184 hits Copy. Without a video the same row hits nothing.
    const Case cases[] = {
        {315, 39, false, NoticeElement::Close},     {314, 20, false, NoticeElement::None},
        {340, 40, false, NoticeElement::None},      {359, 0, true, NoticeElement::Close},
        {16, 75, true, NoticeElement::OrderNumber}, {173, 110, true, NoticeElement::OrderNumber},
        {174, 90, true, NoticeElement::None},       {183, 90, true, NoticeElement::None},
        {184, 90, true, NoticeElement::Copy},       {343, 75, true, NoticeElement::Copy},
        {344, 90, true, NoticeElement::None},       {100, 74, true, NoticeElement::None},
        {100, 111, true, NoticeElement::None},      {100, 90, false, NoticeElement::None},
        {15, 90, true, NoticeElement::None},
    };
    for (const Case& c : cases) {
        // The 150 % check below needs whole pixels: x rounds down and y rounds up, so (315, 39)
        // becomes (472, 59).
        EXPECT_EQ(noticeHitTest(c.x, c.y, 1.0, c.video), c.element) << c.x << "," << c.y;
        // The same points at 150 %.
        EXPECT_EQ(noticeHitTest(c.x * 3 / 2, c.y * 3 / 2 + (c.y * 3 % 2), 1.5, c.video), c.element)
            << c.x << "," << c.y << " at 150 %";
    }
}

TEST(NoticeTimer, HidesAfterItsPeriodRestartedByPointerMovement) {
    NoticeTimer timer;
    std::int64_t now = 5000;
    noticeShown(timer, true, now);
    now += 11999;
    EXPECT_FALSE(noticeExpires(timer, now));
    noticePointerMoved(timer, now);  // restarts the full 12 s
    now += 11999;
    EXPECT_FALSE(noticeExpires(timer, now));
    now += 1;
    // Reaching the period exactly counts as expired. The call itself clears visible, which is why
    // the next one returns false.
    EXPECT_TRUE(noticeExpires(timer, now));
    EXPECT_FALSE(timer.visible);
    EXPECT_FALSE(noticeExpires(timer, now + 1)) << "expires once";
    noticePointerMoved(timer, now);  // a hidden notice stays hidden
    EXPECT_FALSE(timer.visible);

    // A plain notice: 4 s; a new notice replaces it and restarts the timer
    // with its own period.
    noticeShown(timer, false, now);
    now += 3000;
    noticeShown(timer, true, now);
    now += 4000;
    // This is 7000 after the plain notice but only 4000 after its replacement, so neither the old
    // start time nor the old period may survive.
    EXPECT_FALSE(noticeExpires(timer, now));
    noticeShown(timer, false, now);
    now += 4000;
    EXPECT_TRUE(noticeExpires(timer, now));

    noticeShown(timer, false, now);
    noticeHidden(timer);
    // Hiding the notice early also ends its timer, however late the check comes.
    EXPECT_FALSE(noticeExpires(timer, now + 10000));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(NoticeSlide, FromBelowWithAGrowingIcon) {
    EXPECT_DOUBLE_EQ(noticeSlide(0).shiftDown, 12);
    EXPECT_DOUBLE_EQ(noticeSlide(0).iconScale, 0.3);
    EXPECT_DOUBLE_EQ(noticeSlide(0.5).shiftDown, 6);
    EXPECT_DOUBLE_EQ(noticeSlide(1).shiftDown, 0);
    EXPECT_DOUBLE_EQ(noticeSlide(1).iconScale, 1);
    // Progress is capped at 1; a straight line from 0.3 to 1 would otherwise reach 1.35 here.
    EXPECT_DOUBLE_EQ(noticeSlide(1.5).iconScale, 1) << "progress past the end";
}

}  // namespace
}  // namespace zelk
