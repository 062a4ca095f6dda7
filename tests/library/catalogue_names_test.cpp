/*
 * Checks the catalogue's rules for names, labels, sizes and order on plain strings and structs,
 * with no files on disk. Most tests walk a table of inputs and expected results, so a new rule is
 * usually one more row. Today's date is passed in, which keeps the label cases independent of the
 * clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "library/catalogue.h"

namespace zelk {
namespace {

// A string rather than a character, because adding a lone character to a literal such as L"a"
// would move the pointer instead of appending.
std::wstring sep() {
    return std::wstring(1, pathSeparator());
}

TEST(OrderNumberOf, ReadsTheTextBetweenTheMarkerAndTheLastDot) {
    // An empty result stands both for no marker and for a marker with nothing after it. The number
    // may hold dots, as only the last one ends it: "7.1.mp4" gives 7.1. A marker in a folder's
    // name does not count.
    const struct {
        std::wstring name;
        std::wstring number;
    } cases[] = {
        {L"Зелк 2025-01-31 14-05-09 — Заказ A-17.mp4", L"A-17"},
        {L"Зелк 2025-01-31 14-05-09 — Заказ .mp4", L""},
        {L"Зелк 2025-01-31 14-05-09.mp4", L""},
        {L"Зелк 2025-01-31 14-05-09 — Заказ 12", L""},  // no dot after the marker
        {L"Зелк. — Заказ 5", L""},                      // the only dot before the marker
        {L"Зелк 2025-01-31 14-05-09 — резерв — Заказ 12.avi", L"12"},
        {L"Зелк 2025-01-31 14-05-09 — Заказ 7.1.mp4", L"7.1"},
        {L"Зелк — Заказ 1 — Заказ 2.mp4", L"1 — Заказ 2"},  // the first marker counts
        {L"Зелк — заказ 3.mp4", L""},                       // the marker is case-sensitive
        {L"", L""},
        {L"dir — Заказ 9.x" + sep() + L"Зелк 2025-01-31 14-05-09.mp4", L""},
        {L"dir" + sep() + L"Зелк 2025-01-31 14-05-09 — Заказ 44.mp4", L"44"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orderNumberOf(c.name), c.number) << c.name.size();
    }
}

TEST(JoinPath, AddsOneSeparator) {
    EXPECT_EQ(joinPath(L"a", L"b"), L"a" + sep() + L"b");
    EXPECT_EQ(joinPath(L"a" + sep(), L"b"), L"a" + sep() + L"b");
    // An empty folder is not a special case: the result starts with the separator.
    EXPECT_EQ(joinPath(L"", L"b"), sep() + L"b");
    EXPECT_EQ(joinPath(L"a", L""), L"a" + sep());
}

TEST(IsDayFolderName, ChecksOnlyTheForm) {
    // Four, two and two ASCII digits with dashes between. There is no calendar check, so
    // 9999-99-99 passes, while full-width digits fail.
    const struct {
        std::wstring name;
        bool day;
    } cases[] = {
        {L"2025-01-31", true},      {L"9999-99-99", true},  {L"0000-00-00", true},
        {L"2025-1-31", false},      {L"2025_01_31", false}, {L"2025-01-310", false},
        {L"2025-01-3", false},      {L"20250-1-31", false}, {L"2025-01-3a", false},
        {L"２０２５-01-31", false}, {L"", false},           {L"2025-01-31 ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDayFolderName(c.name), c.day) << c.name.size();
    }
}

TEST(SizeText, UsesAPointAndSwitchesToGigabytesAt1024Megabytes) {
    // The last row is 12 GiB, which would wrap to 0 in 32 bits.
    const struct {
        std::uint64_t bytes;
        std::wstring text;
    } cases[] = {
        {1025, L"0.0 МБ"},
        {1048576, L"1.0 МБ"},
        {1572864, L"1.5 МБ"},
        {1073741823, L"1024.0 МБ"},  // below 1024 MiB, rounded up in the text
        {1073741824, L"1.0 ГБ"},
        {5ull * 1073741824 + 536870912, L"5.5 ГБ"},
        {4294967296ull * 3, L"12.0 ГБ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recentSizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(RecentLabel, NamesTheDayOrTheBackup) {
    // Days are compared by date, not by hours passed: 23:59:59 on 6 March is about 18 hours before
    // this and still gets its date. The fourth row was written today, yet the backup label wins,
    // and its time 01:02:03 comes from the write time, not from the name.
    const LocalTime today{2025, 3, 7, 18, 0, 0};
    const struct {
        std::wstring name;
        LocalTime written;
        std::wstring label;
    } cases[] = {
        {L"Зелк 2025-03-07 09-05-03.mp4", {2025, 3, 7, 9, 5, 3}, L"Сегодня   09:05:03"},
        {L"Зелк 2025-03-06 23-59-59.mp4", {2025, 3, 6, 23, 59, 59}, L"06.03.2025   23:59:59"},
        {L"Зелк 2024-03-07 10-00-00.mp4", {2024, 3, 7, 10, 0, 0}, L"07.03.2024   10:00:00"},
        {L"Зелк 2025-01-31 14-05-09 — резерв.avi", {2025, 3, 7, 1, 2, 3}, L"Резерв   01:02:03"},
        {L"Зелк 2025-01-31 14-05-09 — резерв 2.avi", {2025, 1, 31, 1, 2, 3}, L"Резерв   01:02:03"},
        {L"Зелк 2025-01-31 14-05-09 — резерв — Заказ 12.avi",
         {2025, 1, 31, 0, 0, 0},
         L"Резерв   00:00:00"},
        // " — резерв" inside the order number is no backup marker.
        {L"Зелк 2025-01-31 14-05-09 — Заказ  — резерв.mp4",
         {2025, 1, 31, 0, 0, 0},
         L"31.01.2025   00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recentLabel(c.name, c.written, today), c.label);
    }
}

TEST(RecentOrder, LaterFirstThenGreaterPathInUtf16Order) {
    RecentRecording a{L"a", L"", L"", L"", 100};
    RecentRecording b{L"b", L"", L"", L"", 100};
    RecentRecording old{L"z", L"", L"", L"", 99};
    EXPECT_TRUE(comesBefore(b, a));
    EXPECT_FALSE(comesBefore(a, b));
    // An entry never precedes itself, as std::sort requires of a comparison.
    EXPECT_FALSE(comesBefore(a, a));
    EXPECT_TRUE(comesBefore(a, old));
    // A proper prefix is the smaller path.
    EXPECT_TRUE(comesBefore(RecentRecording{L"ab", L"", L"", L"", 100}, a));
    // U+1F600 is a surrogate pair in UTF-16 and so sorts below U+FFFD.
    EXPECT_LT(
        compareUtf16(std::wstring(1, static_cast<wchar_t>(0xD83D)) + wchar_t(0xDE00), L"\uFFFD"),
        0);
    // With a 4-byte wchar_t the character is one unit, numerically above 0xFFFD, so it must be
    // compared by its first surrogate, 0xD83D. In 2 bytes the cast would cut it to 0xF600.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_LT(compareUtf16(std::wstring(1, static_cast<wchar_t>(0x1F600)), L"\uFFFD"), 0);
    }
}

}  // namespace
}  // namespace zelk
