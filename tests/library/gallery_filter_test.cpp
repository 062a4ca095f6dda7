/*
 * Checks the gallery's text filters, its display date and the parsing of the trim fields with
 * tables of inputs and expected results. No files are needed, because the functions work on the
 * strings alone.
 */
#include <gtest/gtest.h>

#include "base/file_system.h"
#include "base/text.h"
#include "library/gallery_filter.h"

namespace zelk {
namespace {

// Puts the name two folders deep. The folder also contains a date, so a filter that searched the
// whole path would match where only the file name should count.
std::wstring at(const std::wstring& name) {
    return L"root" + std::wstring(1, pathSeparator()) + L"2025-01-31" + pathSeparator() + name;
}

TEST(GalleryFilters, OrderAndDateAsTheUserTypesThem) {
    // The date takes units 5 to 14 of the name, after the five of "Зелк ". It can be matched as
    // written, 2025-01-31, or as displayed, 31.01.2025, and a part of either is enough.
    // "31.1.2025" is a part of neither, so it fails. When both filters are given, both must match.
    const std::wstring ab1 = at(L"Зелк 2025-01-31 14-05-09 — Заказ AB-1.mp4");
    const std::wstring xab = at(L"Зелк 2025-02-01 10-00-00 — Заказ xab.avi");
    const std::wstring plain = at(L"Зелк 2025-01-05 10-00-00.mp4");
    const std::wstring odd = at(L"Зелк abc.mp4");
    const std::wstring cyr = at(L"Зелк 2024-12-31 10-00-00 — Заказ Ёлка-7.mp4");
    const struct {
        std::wstring path;
        std::wstring order;
        std::wstring date;
        bool passes;
    } cases[] = {
        {ab1, L"ab", L"", true},         {xab, L"ab", L"", true},
        {plain, L"ab", L"", false},      {plain, L"", L"", true},
        {cyr, L"ёлка", L"", true},       {cyr, L"ЁЛ", L"", true},
        {ab1, L"ab-2", L"", false},      {ab1, L"", L"01.2025", true},
        {plain, L"", L"01.2025", true},  {xab, L"", L"01.2025", false},
        {ab1, L"", L"2025-01", true},    {ab1, L"", L"31.01.2025", true},
        {ab1, L"", L"31.1.2025", false}, {ab1, L"", L"2025-01-31", true},
        {ab1, L"", L"14-05", false},  // the time is no part of the date
        {odd, L"", L"abc", true},     // raw units 5 to 14
        {odd, L"", L"2025", false},      {ab1, L"AB", L"31.01", true},
        {xab, L"AB", L"31.01", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passesGalleryFilters(c.path, c.order, c.date), c.passes)
            << toUtf8(c.path) << " / " << toUtf8(c.order) << " / " << toUtf8(c.date);
    }
    EXPECT_EQ(galleryDisplayDate(L"Зелк 2025-01-31 14-05-09.mp4"), L"31.01.2025");
    EXPECT_EQ(galleryDisplayDate(L"Зелк 2025-01-31"), L"31.01.2025");
    // Five units and nine more make 14, one short of a whole date.
    EXPECT_EQ(galleryDisplayDate(L"Зелк 2025-01-3"), L"");  // more than 14 units needed
    // Long enough, but the last unit of the date is "x", not a digit.
    EXPECT_EQ(galleryDisplayDate(L"Зелк 2025-01-3x.mp4"), L"");
}

TEST(GalleryFilters, TrimFields) {
    // An empty field gives 0, but a typed end must be later than the start, so "0" and "0" is
    // refused. The upper bound is the largest 32-bit signed value, 2147483647; one more is
    // refused. 4294967295 and 4294967296 would become -1 and 0 if they were cut to 32 bits, and
    // the twenty nines don't fit 64 bits either.
    const struct {
        std::wstring start;
        std::wstring end;
        bool valid;
        std::int32_t startSeconds;
        std::int32_t endSeconds;
    } cases[] = {
        {L"", L"", true, 0, 0},
        {L"10", L"", true, 10, 0},
        {L"", L"5", true, 0, 5},
        {L"3", L"8", true, 3, 8},
        {L"20", L"10", false, 0, 0},
        {L"10", L"10", false, 0, 0},
        {L"0", L"0", false, 0, 0},
        {L"4294967295", L"", false, 0, 0},
        {L"4294967296", L"", false, 0, 0},
        {L"2147483647", L"", true, 2147483647, 0},
        {L"", L"2147483648", false, 0, 0},
        {L"1a", L"", false, 0, 0},
        {L"-1", L"", false, 0, 0},
        {L" 7", L"", true, 7, 0},
        {L"99999999999999999999", L"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = parseTrimRange(c.start, c.end);
        EXPECT_EQ(range.has_value(), c.valid) << toUtf8(c.start) << " / " << toUtf8(c.end);
        // A wrong result was already reported above; this keeps the test from reading an empty
        // optional.
        if (range && c.valid) {
            EXPECT_EQ(range->startSeconds, c.startSeconds);
            EXPECT_EQ(range->endSeconds, c.endSeconds);
        }
    }
    EXPECT_EQ(galleryStatus(3), L"Найдено видео  ·  3");
}

}  // namespace
}  // namespace zelk
