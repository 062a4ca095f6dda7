#include <gtest/gtest.h>

#include "engine/text.h"
#include "library/name_order.h"
#include "tests/library/name_order_cases.h"

namespace zelk {
namespace {

int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(NameOrder, ModelAgreesWithTheMeasuredSigns) {
    for (const test::NameOrderCase& c : test::nameOrderCases()) {
        EXPECT_EQ(sign(compareNamesLikeWindows(c.a, c.b)), c.sign)
            << toUtf8(c.a) << " vs " << toUtf8(c.b);
        EXPECT_EQ(sign(compareNamesLikeWindows(c.b, c.a)), -c.sign);
    }
}

TEST(NameOrder, CaseFoldingCoversLatinAndCyrillic) {
    EXPECT_TRUE(startsWithIgnoringCase(L"ЗЕЛК 1", L"Зелк "));
    EXPECT_TRUE(startsWithIgnoringCase(L"зелк 1", L"Зелк "));
    EXPECT_TRUE(startsWithIgnoringCase(L"ёЖ", L"ЁЖ"));
    EXPECT_FALSE(startsWithIgnoringCase(L"Зел", L"Зелк "));
    EXPECT_FALSE(startsWithIgnoringCase(L"Зелк_", L"Зелк "));
    EXPECT_TRUE(startsWithIgnoringCase(L".MP4", L".mp4"));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(NameOrder, SortKeysOrderAsTheComparison) {
    const std::vector<test::NameOrderCase> cases = test::nameOrderCases();
    for (const test::NameOrderCase& c : cases) {
        const auto a = nameSortKey(c.a);
        const auto b = nameSortKey(c.b);
        EXPECT_EQ(a < b ? -1 : (b < a ? 1 : 0), c.sign) << toUtf8(c.a) << " vs " << toUtf8(c.b);
    }
}

}  // namespace
}  // namespace zelk
