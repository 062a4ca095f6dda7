#include <gtest/gtest.h>

#include <vector>

#include "input/wheel_toggle.h"

namespace zelk {
namespace {

// Presses of the middle button at the given ticks, polled every 10 ms with
// each press held for 30 ms; returns the ticks at which a toggle fired.
std::vector<std::uint32_t> toggles(const std::vector<std::uint32_t>& presses,
                                   std::uint32_t start = 1000) {
    WheelToggle wheel;
    std::vector<std::uint32_t> fired;
    const std::uint32_t end = presses.empty() ? start : presses.back() + 100;
    for (std::uint32_t now = start; now != end; now += 10) {
        bool down = false;
        for (std::uint32_t press : presses) {
            down = down || (now - press < 30);
        }
        if (wheel.poll(down, now)) {
            fired.push_back(now);
        }
    }
    return fired;
}

TEST(WheelToggleTest, TwoClicksWithin450MsToggle) {
    EXPECT_EQ(toggles({1000, 1450}), std::vector<std::uint32_t>{1450});
    EXPECT_EQ(toggles({1000, 1100}), std::vector<std::uint32_t>{1100});
    EXPECT_TRUE(toggles({1000, 1500}).empty());
    EXPECT_TRUE(toggles({1000, 1460}).empty());
    EXPECT_TRUE(toggles({1000}).empty());
}

TEST(WheelToggleTest, APairIsUsedUpAndALateClickStartsANewPair) {
    // Three quick clicks: one toggle, the third waits for a partner.
    EXPECT_EQ(toggles({1000, 1200, 1400}), std::vector<std::uint32_t>{1200});
    EXPECT_EQ(toggles({1000, 1200, 1400, 1600}), (std::vector<std::uint32_t>{1200, 1600}));
    // 500 ms apart, then a quick second: the later pair toggles.
    EXPECT_EQ(toggles({1000, 1500, 1700}), std::vector<std::uint32_t>{1700});
}

TEST(WheelToggleTest, HoldingTheButtonIsOnePress) {
    WheelToggle wheel;
    EXPECT_FALSE(wheel.poll(true, 100));
    for (std::uint32_t now = 110; now < 400; now += 10) {
        EXPECT_FALSE(wheel.poll(true, now));
    }
    EXPECT_FALSE(wheel.poll(false, 400));
    EXPECT_TRUE(wheel.poll(true, 500));
}

TEST(WheelToggleTest, WorksAcrossTheTickWrap) {
    EXPECT_EQ(toggles({0xFFFFFF00u, 0xFFFFFF00u + 300}, 0xFFFFFF00u - 50),
              std::vector<std::uint32_t>{0xFFFFFF00u + 300});
}

}  // namespace
}  // namespace zelk
