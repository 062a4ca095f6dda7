/*
 * Checks a cache that finds a value by path and two numbers describing the file's state, and that
 * keeps the sum of the sizes given to store within a budget. A lookup also counts as a use, so it
 * changes which entry is dropped next.
 */
#include <gtest/gtest.h>

#include "library/thumbnail_cache.h"

namespace zelk {
namespace {

using Cache = ThumbnailCache<int>;

TEST(ThumbnailCache, HitsOnlyTheSameFileState) {
    Cache cache(1000);
    EXPECT_EQ(cache.find({L"a", 10, 1}), nullptr);
    cache.store({L"a", 10, 1}, std::make_shared<int>(7), 100);
    // find returns a pointer to the stored shared_ptr, and null means a miss. A stored null is
    // therefore a hit whose inner pointer is empty.
    ASSERT_NE(cache.find({L"a", 10, 1}), nullptr);
    EXPECT_EQ(**cache.find({L"a", 10, 1}), 7);
    EXPECT_EQ(cache.find({L"a", 11, 1}), nullptr);  // grew
    EXPECT_EQ(cache.find({L"a", 10, 2}), nullptr);  // written again
    EXPECT_EQ(cache.find({L"b", 10, 1}), nullptr);
    // "No thumbnail" is remembered too, so a broken file is read once.
    cache.store({L"b", 10, 1}, nullptr, 1);
    ASSERT_NE(cache.find({L"b", 10, 1}), nullptr);
    EXPECT_EQ(*cache.find({L"b", 10, 1}), nullptr);
}

TEST(ThumbnailCache, ANewStateReplacesTheOldOne) {
    Cache cache(1000);
    cache.store({L"a", 10, 1}, std::make_shared<int>(1), 100);
    // A path that merely begins with "a" must survive the replacement of "a".
    cache.store({L"ab", 10, 1}, std::make_shared<int>(3), 100);
    cache.store({L"a", 20, 2}, std::make_shared<int>(2), 100);
    EXPECT_EQ(cache.size(), 2u);
    // The old 100 bytes of "a" are given back: 100 + 100 + 100 − 100 = 200.
    EXPECT_EQ(cache.usedBytes(), 200u);
    EXPECT_EQ(cache.find({L"a", 10, 1}), nullptr);
    EXPECT_EQ(**cache.find({L"a", 20, 2}), 2);
    EXPECT_EQ(**cache.find({L"ab", 10, 1}), 3);
}

TEST(ThumbnailCache, StaysWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    Cache cache(300);
    for (int i = 0; i < 3; ++i) {
        cache.store({std::to_wstring(i), 1, 1}, std::make_shared<int>(i), 100);
    }
    ASSERT_NE(cache.find({L"0", 1, 1}), nullptr);  // 0 is now the most recent
    // The fourth 100 bytes exceed 300, so one entry has to go: 1, since the lookup made 0 newer.
    cache.store({L"3", 1, 1}, std::make_shared<int>(3), 100);
    EXPECT_EQ(cache.usedBytes(), 300u);
    EXPECT_NE(cache.find({L"0", 1, 1}), nullptr);
    EXPECT_EQ(cache.find({L"1", 1, 1}), nullptr);
    EXPECT_NE(cache.find({L"2", 1, 1}), nullptr);
    EXPECT_NE(cache.find({L"3", 1, 1}), nullptr);
    // One value larger than the whole budget is kept alone.
    cache.store({L"big", 1, 1}, std::make_shared<int>(9), 5000);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.usedBytes(), 5000u);
    // The first small value pushes out the oversized one; after that, at most six values of 50
    // bytes fit.
    for (int i = 0; i < 1000; ++i) {
        cache.store({L"x" + std::to_wstring(i), 1, 1}, std::make_shared<int>(i), 50);
        EXPECT_LE(cache.usedBytes(), 300u);
    }
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.usedBytes(), 0u);
}

}  // namespace
}  // namespace zelk
