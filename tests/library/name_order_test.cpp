#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "library/catalogue.h"
#include "library/name_order.h"
#include "tests/library/name_order_cases.h"

namespace zelk {
namespace {

// Reduces a result to -1, 0 or 1, because the size of the number a comparison returns carries no
// meaning.
int sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(NameOrder, ModelAgreesWithTheMeasuredSigns) {
    for (const test::NameOrderCase& c : test::nameOrderCases()) {
        EXPECT_EQ(sign(compareNamesLikeWindows(c.a, c.b)), c.sign)
            << toUtf8(c.a) << " vs " << toUtf8(c.b);
        // The swapped pair must give the opposite sign; a sort needs that symmetry to work at all.
        EXPECT_EQ(sign(compareNamesLikeWindows(c.b, c.a)), -c.sign);
    }
}

TEST(NameOrder, CaseFoldingCoversLatinAndCyrillic) {
    EXPECT_TRUE(startsWithIgnoringCase(L"ЗЕЛК 1", L"Зелк "));
    EXPECT_TRUE(startsWithIgnoringCase(L"зелк 1", L"Зелк "));
    EXPECT_TRUE(startsWithIgnoringCase(L"ёЖ", L"ЁЖ"));
    // A text shorter than the prefix cannot match, even though all its letters do.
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
        // The sign is derived from < alone, the operation a sort by key uses. Keys that are equal
        // must give 0, as for "ab" and "AB".
        EXPECT_EQ(a < b ? -1 : (b < a ? 1 : 0), c.sign) << toUtf8(c.a) << " vs " << toUtf8(c.b);
    }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// std::string compares its bytes as unsigned values, so key bytes of 0x80 and above sort after the
// ASCII ones even where char is signed.
int keyOrder(const std::string& a, const std::string& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The generated names, and characters that take the keys' longer forms:
// marks, "№", signs outside every table, a private-use unit and (where
// wchar_t has 32 bits) a value beyond Unicode.
std::vector<std::wstring> namesForKeys() {
    std::vector<std::wstring> names = test::generatedNames();
    for (const wchar_t* extra :
         {L"a\u00E9b", L"a\u00E9-b", L"ae-b", L"-ae", L"-a\u00E9", L"-\u00E9a", L"-ea", L"\u2116-1",
          L"No1", L"a\uE000b", L"a\uFFFFb", L"a\uFFFF", L"a\u0490b", L"\u03A9-\u0401", L"a\u200Bb-",
          L"ab\u200B"}) {
        names.push_back(extra);
    }
    if constexpr (sizeof(wchar_t) == 4) {
        names.push_back(L"a\U0001F600b");
        // Built by a cast, because a literal cannot name a value above 0x10FFFF. It is tried both
        // before another letter and at the end of the name.
        names.push_back(std::wstring(L"a") + static_cast<wchar_t>(0x1234567) + L"b");
        names.push_back(std::wstring(L"a") + static_cast<wchar_t>(0x1234567));
    }
    return names;
}

TEST(NameOrder, SortKeysAgreeWithTheModelOnEveryPair) {
    const std::vector<std::wstring> names = namesForKeys();
    // Keys are made once per name. The loops below compare 416 names, or 419 with a 32-bit
    // wchar_t, each with each, which is over 170,000 pairs.
    std::vector<std::string> keys;
    for (const std::wstring& name : names) {
        keys.push_back(nameSortKey(name));
    }
    int mismatches = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Starts at 0 and not at i + 1, so both directions of a pair are tested and each name is
        // compared with itself.
        for (std::size_t j = 0; j < names.size(); ++j) {
            const int model = sign(compareNamesLikeWindows(names[i], names[j]));
            // The counter rises on a mismatch alone, since && skips it otherwise. Ten pairs are
            // printed; the total is checked at the end.
            if (keyOrder(keys[i], keys[j]) != model && ++mismatches <= 10) {
                ADD_FAILURE() << toUtf8(names[i]) << " vs " << toUtf8(names[j]) << ": model "
                              << model;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NameOrder, KeysAppendedToOneBufferAreTheSameKeys) {
    // The buffer is not empty at the start, so even the first key is appended behind other bytes.
    // Each key must come out the same as when it is built alone.
    std::string buffer = "x";
    for (const std::wstring& name : namesForKeys()) {
        const std::size_t start = buffer.size();
        appendNameSortKey(buffer, name);
        EXPECT_EQ(buffer.substr(start), nameSortKey(name)) << toUtf8(name);
    }
}

// The gallery's order is the model's, newest first, whatever the folders.
TEST(NameOrder, GallerySortIsDescendingByFileNameAlone) {
    const std::vector<std::wstring> names = namesForKeys();
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Cycles through no folder, "x" and a date folder. A sort that looked at the whole path
        // would group by folder and fail the check below.
        const std::wstring folder = i % 3 == 0 ? L"" : (i % 3 == 1 ? L"x" : L"2025-01-31");
        paths.push_back(folder.empty() ? names[i] : joinPath(folder, names[i]));
    }
    sortGalleryPaths(paths);
    ASSERT_EQ(paths.size(), names.size());
    for (std::size_t i = 1; i < paths.size(); ++i) {
        // Equal is allowed, because names that differ in case alone, or repeat, compare as 0 and
        // may stand in either order.
        EXPECT_GE(compareFileNames(fileNameOf(paths[i - 1]), fileNameOf(paths[i])), 0)
            << toUtf8(paths[i - 1]) << " before " << toUtf8(paths[i]);
    }
    std::vector<std::wstring> sortedNames;
    for (const std::wstring& path : paths) {
        sortedNames.emplace_back(fileNameOf(path));
    }
    std::vector<std::wstring> expected = names;
    // Both lists are put in plain code-unit order, where equal names end up side by side.
    // Comparing them then finds a lost, doubled or altered name, which the order check above would
    // let through.
    std::sort(expected.begin(), expected.end());
    std::sort(sortedNames.begin(), sortedNames.end());
    EXPECT_EQ(sortedNames, expected) << "every path is there once";
}

}  // namespace
}  // namespace zelk
