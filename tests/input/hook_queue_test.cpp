/*
 * Tests the path of key events through a bounded queue: packing and unpacking, order, refusal when
 * full, and transfer between one pushing and one popping thread. A separate test covers the atomic
 * bit mask whose return value says whether the reader needs to be told.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "input/hook_queue.h"

namespace zelk {
namespace {

TEST(HookEventQueueTest, PacksEveryField) {
    // The second row sets both codes to 0xFF, all flags and all 32 time bits, so a field cut short
    // or overlapping another would show up.
    const QueuedKeyEvent events[] = {
        {0xDC, 0x2B, false, true, false, false, 0},
        {0xFF, 0xFF, true, true, true, true, 0xFFFFFFFFu},
        {0x79, 0x44, false, false, true, false, 123456},
    };
    for (const QueuedKeyEvent& e : events) {
        EXPECT_EQ(unpackKeyEvent(packKeyEvent(e)), e);
    }
}

TEST(HookEventQueueTest, KeepsOrderAndDropsWhenFull) {
    HookEventQueue queue;
    EXPECT_FALSE(queue.pop());
    for (std::uint32_t i = 0; i < HookEventQueue::kCapacity; ++i) {
        // The time field serves as a serial number, which lets the pops below prove the order.
        ASSERT_TRUE(queue.push({0x41, 0, false, true, false, false, i}));
    }
    EXPECT_FALSE(queue.push({0x42, 0, false, true, false, false, 999}));
    EXPECT_EQ(queue.dropped(), 1u);
    for (std::uint32_t i = 0; i < HookEventQueue::kCapacity; ++i) {
        auto event = queue.pop();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->time, i);
    }
    EXPECT_FALSE(queue.pop());
    // After a complete fill and drain the queue accepts events again, and popping 0x43 shows that
    // the refused 0x42 was not stored.
    EXPECT_TRUE(queue.push({0x43, 0, false, true, false, false, 5}));
    EXPECT_EQ(queue.pop()->vk, 0x43);
}

TEST(HookEventQueueTest, OneProducerAndOneConsumerLoseNothingTheyKept) {
    HookEventQueue queue;
    constexpr std::uint32_t kEvents = 200'000;
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kEvents; ++i) {
            while (!queue.push({0x41, 0, false, true, false, false, i})) {
                std::this_thread::yield();
            }
        }
    });
    std::uint32_t expected = 0;
    while (expected < kEvents) {
        if (auto event = queue.pop()) {
            ASSERT_EQ(event->time, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    // The producer retried instead of dropping; each failed try was counted.
    EXPECT_FALSE(queue.pop());
}

TEST(PendingBitsTest, TellsTheReaderOnlyWhenABitGoesUp) {
    std::atomic<std::uint32_t> pending{0};
    EXPECT_FALSE(raisePendingBits(pending, 0));
    EXPECT_TRUE(raisePendingBits(pending, 1));
    EXPECT_FALSE(raisePendingBits(pending, 1));
    // Bit 0 is already up, but 3 also raises bit 1, so the reader must be told. Raising 2
    // afterwards adds nothing until the exchange clears the mask.
    EXPECT_TRUE(raisePendingBits(pending, 3));
    EXPECT_FALSE(raisePendingBits(pending, 2));
    EXPECT_EQ(pending.exchange(0), 3u);
    EXPECT_TRUE(raisePendingBits(pending, 2));
}

}  // namespace
}  // namespace zelk
