/*
 * Supplies the test data for the file name ordering: a table of name pairs with their expected
 * signs, and a generator of longer lists. Both are inline functions in a header, so the portable
 * tests and the Windows tests work on the same names. The first checks the model against fixed
 * answers; the second gives names to compare pair by pair, where the expected answer comes from
 * another implementation.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// Pairs of names and the sign lstrcmpiW gives them (measured): the portable
// model must agree on each.
struct NameOrderCase {
    std::wstring a;
    std::wstring b;
    // -1, 0 or 1 for a before, equal to or after b. Tests that compare the pair the other way
    // round expect the negated value.
    int sign;
};

inline std::vector<NameOrderCase> nameOrderCases() {
    // The pairs show the rules at work. A hyphen counts after the letters: "a-b" comes before "ac"
    // as "ab" would, and it decides only when the rest is equal, which puts "ab" before "a-b". A
    // space is not passed over, so "a b" precedes "ab". Digits are compared one by one and not as
    // numbers: "9" sorts after "10" because 9 is greater than 1. Case alone gives 0.
    return {
        {L"ab", L"a-b", -1},
        {L"a-b", L"ac", -1},
        {L"a-c", L"ab", 1},
        {L"ab", L"a'b", -1},
        {L"a-b", L"a'b", 1},
        {L"ab-", L"ab", 1},
        {L"-ab", L"ab", 1},
        {L"a b", L"ab", -1},
        {L"a", L"a-", -1},
        {L"ее", L"её", -1},
        {L"ёа", L"еб", -1},
        {L"ЁА", L"еб", -1},
        {L"e", L"é", -1},
        {L"éa", L"eb", -1},
        {L"a-b", L"a-b-", -1},
        {L"a--b", L"a-b", 1},
        {L"Зелк 2025-01-31 14-05-09.mp4", L"Зелк 2025-01-31 14-05-09 (2).mp4", 1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ 7.mp4", L"Зелк 2025-01-31 14-05-09.mp4", -1},
        {L"Зелк 2025-01-31 14-05-09 — резерв.avi", L"Зелк 2025-01-31 14-05-09.mp4", -1},
        {L"Зелк 2025-01-31 14-05-09.avi", L"Зелк 2025-01-31 14-05-09.mp4", -1},
        {L"1-2", L"12", 1},
        {L"a-b", L"a b", 1},
        {L"ab", L"AB", 0},
        {L"a\u2014b", L"ab", 1},
        {L"x-1b", L"x1-a", 1},
        {L"a1", L"a-2", -1},
        {L"a", L"\u00E4", -1},
        {L"\u00E4", L"b", -1},
        {L"\u00E4", L"ae", -1},
        {L"Ё", L"Е", 1},
        {L"\u03A9", L"\u0410", -1},
        {L"Зелк", L"зЕЛК", 0},
        {L"Зелк 2025-01-31 14-05-09 — Заказ AB-1.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ ab-1.mp4",
         0},
        {L"Зелк 2025-01-31 14-05-09 — Заказ 9.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ 10.mp4", 1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ №5.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ N5.mp4", 1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ Я.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ Z.mp4", 1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ _1.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ 1.mp4", -1},
        {L"Зелк 2025-01-31 14-05-09 — Telegram.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ 1.mp4", -1},
        {L"Зелк 2025-12-31 00-00-00.mp4", L"Зелк 2025-02-01 23-59-59.mp4", 1},
        {L"Зелк 2025-01-31 14-05-09 (10).mp4", L"Зелк 2025-01-31 14-05-09 (9).mp4", -1},
        {L"Зелк 2025-01-31 14-05-09 — резерв 2.avi", L"Зелк 2025-01-31 14-05-09 — резерв.avi", -1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ й1.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ и2.mp4",
         -1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ a.b.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ a b.mp4",
         1},
        {L"Зелк 2025-01-31 14-05-09 — Заказ #1.mp4", L"Зелк 2025-01-31 14-05-09 — Заказ 1.mp4", -1},
        // Hyphens and dashes: an earlier one weighs more, then the kind, then the count.
        {L"a-bc", L"ab-c", 1},
        {L"a-b-c", L"abc-", 1},
        {L"-abc", L"abc-", 1},
        {L"a'bc", L"ab-c", 1},
        {L"a--bc", L"a-b-c", 1},
        {L"-abc-", L"a-b-c", 1},
        {L"ab-c", L"a\u2014bc", -1},
        {L"A-17", L"-A-17\u2014", -1},
    };
}

// 400 names put together from the pieces recordings and order numbers are
// made of (the same every time): every pair of them must be ordered by the
// model as lstrcmpiW orders it, and by the sort keys as by the model.
inline std::vector<std::wstring> generatedNames() {
    // The draws depend on the order and number of these 36 pieces, so adding or moving one changes
    // most of the names the tests see.
    const std::vector<std::wstring> pieces = {
        L"Зелк ",    L"зелк ", L"2025-01-31", L"2024-12-31", L" ",         L"14-05-09",
        L"14-05-10", L" (2)",  L" (10)",      L" — резерв",  L" — Заказ ", L" — Telegram",
        L"A-17",     L"a-17",  L"4417",       L"Ёж",         L"еж",        L"Йод",
        L"ид",       L"x_y",   L"x.y",        L"#1",         L"№2",        L"N2",
        L"—",        L"-",     L"'",          L"Café",       L"cafe",      L"Zz",
        L"Яя",       L".mp4",  L".avi",       L".MP4",       L"_",         L"0"};
    std::vector<std::wstring> names;
    // A fixed seed and a hand-written generator, since the sequence of a library distribution may
    // differ between implementations.
    std::uint32_t state = 12345;
    auto next = [&] {
        // Unsigned 32-bit arithmetic wraps by definition, so the sequence is the same on each
        // platform.
        state = state * 1103515245u + 12345u;
        // Drops the low 16 bits, which repeat quickly in a generator of this kind, and leaves a
        // value from 0 to 32767.
        return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 400; ++i) {
        std::wstring name;
        // One to six pieces. The first draw is 21468, and 21468 % 6 = 0, so the first name has one
        // piece; the next draw, 9988, picks index 9988 % 36 = 16, which is "еж".
        const int count = 1 + static_cast<int>(next() % 6);
        for (int k = 0; k < count; ++k) {
            name += pieces[next() % pieces.size()];
        }
        // Duplicates are not removed, so tests must allow two entries that are equal.
        names.push_back(name);
    }
    return names;
}

}  // namespace zelk::test
