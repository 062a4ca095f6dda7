#include <gtest/gtest.h>
#include <windows.h>

#include "base/text.h"
#include "library/name_order.h"
#include "tests/library/name_order_cases.h"

namespace zelk {
namespace {

// The last test declares a lambda with this same name, which hides this function inside that test.
[[maybe_unused]] int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The measured table is lstrcmpiW's own answer; the model follows it.
TEST(NameOrderWindows, TableIsWhatLstrcmpiWSays) {
    for (const test::NameOrderCase& c : test::nameOrderCases()) {
        // The system is asked again on the machine that runs the test, and lstrcmpiW goes by the
        // user's locale. A failure here means the table does not describe that machine, whatever
        // the model does.
        EXPECT_EQ(sign(lstrcmpiW(c.a.c_str(), c.b.c_str())), c.sign)
            << toUtf8(c.a) << " vs " << toUtf8(c.b);
        // Goes through compareFileNames, the function the gallery order is checked with, and not
        // through the model directly.
        EXPECT_EQ(sign(compareFileNames(c.a, c.b)), c.sign);
    }
}

TEST(NameOrderWindows, ModelSortsRecordingNamesAsLstrcmpiW) {
    // The names share long beginnings, so the result hangs on what follows the time: a counter, a
    // suffix, an order number, or a letter with and without its mark.
    const std::vector<std::wstring> names = {
        L"Зелк 2025-01-31 14-05-09.mp4",
        L"Зелк 2025-01-31 14-05-09 (2).mp4",
        L"Зелк 2025-01-31 14-05-09 (12).avi",
        L"Зелк 2025-01-31 14-05-09 — резерв.avi",
        L"Зелк 2025-01-31 14-05-09 — резерв 2.avi",
        L"Зелк 2025-01-31 14-05-09 — резерв — Заказ 12.avi",
        L"Зелк 2025-01-31 14-05-09 — Заказ 4417.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ A-17.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ а-17.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ Ёлка.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ Елка.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ Жук.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ x_y.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ x y.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ №1.mp4",
        L"Зелк 2025-01-31 14-05-09 — Telegram — Заказ 1.mp4",
        L"Зелк 2025-01-31 14-05-09 — Telegram (2).mp4",
        L"Зелк 2025-01-31 14-05-10.mp4",
        L"Зелк 2025-01-30 23-59-59.mp4",
        L"Зелк 2024-12-31 00-00-00.avi",
        L"Зелк 2025-01-31 14-05-09 — Заказ Café.mp4",
        L"Зелк 2025-01-31 14-05-09 — Заказ cafe.mp4",
    };
    for (const std::wstring& a : names) {
        // All 22 * 22 = 484 combinations, which includes both directions of a pair and each name
        // with itself.
        for (const std::wstring& b : names) {
            EXPECT_EQ(sign(compareNamesLikeWindows(a, b)), sign(lstrcmpiW(a.c_str(), b.c_str())))
                << toUtf8(a) << " vs " << toUtf8(b);
        }
    }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Names put together from the pieces recordings and order numbers are made
// of: the model must order every pair as lstrcmpiW does.
TEST(NameOrderWindows, ModelAgreesOnGeneratedNames) {
    // 400 names give 160,000 comparisons, so mismatches are counted instead of being checked one
    // by one with EXPECT_EQ.
    const std::vector<std::wstring> names = test::generatedNames();
    auto sign = [](int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
    int mismatches = 0;
    for (const std::wstring& a : names) {
        for (const std::wstring& b : names) {
            if (sign(compareNamesLikeWindows(a, b)) != sign(lstrcmpiW(a.c_str(), b.c_str()))) {
                if (++mismatches <= 10) {
                    // The first ten mismatches are printed with both raw results, enough to see a
                    // pattern without flooding the log.
                    ADD_FAILURE() << toUtf8(a) << " vs " << toUtf8(b) << ": model "
                                  << compareNamesLikeWindows(a, b) << ", lstrcmpiW "
                                  << lstrcmpiW(a.c_str(), b.c_str());
                }
            }
        }
    }
    // Fails on the full count, including the mismatches that were not printed.
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace zelk
