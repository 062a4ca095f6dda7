#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/unique_file.h"
#include "base/unique_resource.h"

namespace zelk {
namespace {

// Handles are small numbers, 0 is none; every close is written down.
std::vector<int> closed;

struct CountingTraits {
    using Handle = int;
    static int invalid() noexcept { return 0; }
    static bool valid(int handle) noexcept { return handle != 0; }
    static void close(int handle) noexcept { closed.push_back(handle); }
};

using Owner = UniqueResource<CountingTraits>;

class UniqueResourceTest : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueResourceTest, EachObjectIsClosedOnceByWhoeverOwnsItLast) {
    {
        Owner first(7);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), 7);
        Owner third(9);
        third = std::move(second);  // 9 goes now, 7 at the end of the scope
        EXPECT_EQ(closed, std::vector<int>{9});
        third = std::move(third);
        EXPECT_EQ(third.get(), 7) << "moving onto itself keeps the object";
    }
    EXPECT_EQ(closed, (std::vector<int>{9, 7}));
}

TEST_F(UniqueResourceTest, ReleaseGivesUpAndResetAndOutCloseFirst) {
    Owner owner(3);
    EXPECT_EQ(owner.release(), 3);
    EXPECT_FALSE(owner);
    owner.reset(4);
    owner.reset(5);
    *owner.out() = 6;  // a creation that hands the object back through a pointer
    EXPECT_EQ(owner.get(), 6);
    owner.reset();
    owner.reset();
    EXPECT_EQ(closed, (std::vector<int>{4, 5, 6})) << "3 was given up; none is never closed";
}

TEST(UniqueFile, ClosingKeepsErrno) {
    {
        UniqueFile file(std::tmpfile());
        ASSERT_TRUE(file);
        ASSERT_GE(std::fputs("kept", file.get()), 0);
        errno = ERANGE;  // what a failing call before the owner's end left
    }
    EXPECT_EQ(errno, ERANGE);
}

}  // namespace
}  // namespace zelk
