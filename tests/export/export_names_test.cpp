/*
 * Checks how the names of an export are derived from the path of its source, as plain string work
 * in which none of the paths has to exist. exportNames splits a path into a stem with the marker,
 * an order part and a temporary name, or gives nothing when the file name has no place to split.
 * exportFinalName then puts the stem, a count and the order part together for the k-th attempt.
 * The cases cover the count, both kinds of separator, and dots or markers that belong to a folder.
 */
#include "export/export_names.h"

#include <gtest/gtest.h>

#include "base/file_system.h"

namespace zelk {
namespace {

std::wstring inFolder(const std::wstring& name) {
    const std::wstring s(1, pathSeparator());
    return s + L"Видео" + s + L"Зелк" + s + L"2026-03-07" + s + name;
}

struct NameCase {
    const wchar_t* source;
    const wchar_t* first;   // final(1)
    const wchar_t* second;  // final(2)
};

// A count already in the source name, as in the third case, belongs to the stem and stays before
// the marker, while the copy's own count follows it. Only the last dot starts the extension, so
// "запись.v2.avi" keeps its ".v2", and the result ends in .mp4 whatever the source was.
TEST(ExportNames, FinalNamesKeepTheOrderPartAfterTheMarker) {
    const NameCase cases[] = {
        {L"Зелк 2026-03-07 12-00-00.mp4", L"Зелк 2026-03-07 12-00-00 — Telegram.mp4",
         L"Зелк 2026-03-07 12-00-00 — Telegram (2).mp4"},
        {L"Зелк 2026-03-07 12-00-00 — Заказ 123.mp4",
         L"Зелк 2026-03-07 12-00-00 — Telegram — Заказ 123.mp4",
         L"Зелк 2026-03-07 12-00-00 — Telegram (2) — Заказ 123.mp4"},
        {L"Зелк 2026-03-07 12-00-00 (2) — Заказ 7.avi",
         L"Зелк 2026-03-07 12-00-00 (2) — Telegram — Заказ 7.mp4",
         L"Зелк 2026-03-07 12-00-00 (2) — Telegram (2) — Заказ 7.mp4"},
        {L"запись.v2.avi", L"запись.v2 — Telegram.mp4", L"запись.v2 — Telegram (2).mp4"},
        // The marker without an extension keeps the rest of the name.
        {L"Зелк — Заказ 5", L"Зелк — Telegram — Заказ 5.mp4", L"Зелк — Telegram (2) — Заказ 5.mp4"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first);
        const auto names = exportNames(inFolder(c.source), 17, 42);
        ASSERT_TRUE(names.has_value());
        // Whole paths are compared, so the copy must also stay in the folder of its source.
        EXPECT_EQ(exportFinalName(*names, 1), inFolder(c.first));
        EXPECT_EQ(exportFinalName(*names, 2), inFolder(c.second));
    }
}

TEST(ExportNames, SuccessorsCountUpToAThousand) {
    const auto names = exportNames(inFolder(L"a — Заказ 9.mp4"), 1, 2);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(exportFinalName(*names, 3), inFolder(L"a — Telegram (3) — Заказ 9.mp4"));
    EXPECT_EQ(exportFinalName(*names, 1000), inFolder(L"a — Telegram (1000) — Заказ 9.mp4"));
}

TEST(ExportNames, TemporaryNameCarriesProcessAndTick) {
    // The tick is 2^64 − 1, the largest unsigned 64-bit value, and must be printed in full and
    // without a sign.
    const auto names =
        exportNames(inFolder(L"Зелк 12-00-00 — Заказ 1.mp4"), 4321, 18446744073709551615ull);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->stem, inFolder(L"Зелк 12-00-00 — Telegram"));
    // The order part keeps its leading dash but not the extension, so it can be appended behind a
    // count as it is.
    EXPECT_EQ(names->orderPart, L" — Заказ 1");
    EXPECT_EQ(names->temporary,
              inFolder(L"Зелк 12-00-00 — Telegram.4321.18446744073709551615.export.mp4"));
}

TEST(ExportNames, NeedsAnExtensionOrAMarkerInTheFileName) {
    const std::wstring s(1, pathSeparator());
    EXPECT_FALSE(exportNames(inFolder(L"без расширения"), 1, 1).has_value());
    // The only dot is in the folder name. Taking it for the extension would split the path inside
    // the folder.
    EXPECT_FALSE(exportNames(s + L"папка.1" + s + L"файл", 1, 1).has_value());
    EXPECT_FALSE(exportNames(L"", 1, 1).has_value());
    // A marker in a folder name is not the file's order number.
    const auto names = exportNames(s + L"x — Заказ 4" + s + L"Зелк.mp4", 1, 1);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(exportFinalName(*names, 1), s + L"x — Заказ 4" + s + L"Зелк — Telegram.mp4");
}

// '/' separates folders on Windows too: a dot or a marker in a folder named
// with forward slashes is never taken for the file's.
TEST(ExportNames, AForwardSlashEndsTheFolderOnEveryPlatform) {
    // The expected names keep the slashes as they were given. The last row has no extension, and
    // its marker alone is enough to split the name.
    const struct {
        const wchar_t* source;
        const wchar_t* first;
    } cases[] = {
        {L"C:/Видео/Зелк.1/Зелк 2026-03-07 12-00-00.mp4",
         L"C:/Видео/Зелк.1/Зелк 2026-03-07 12-00-00 — Telegram.mp4"},
        {L"C:/x — Заказ 4/Зелк.mp4", L"C:/x — Заказ 4/Зелк — Telegram.mp4"},
        {L"/tmp/a.b/Зелк — Заказ 5", L"/tmp/a.b/Зелк — Telegram — Заказ 5.mp4"},
    };
    for (const auto& c : cases) {
        const auto names = exportNames(c.source, 1, 2);
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(exportFinalName(*names, 1), c.first);
    }
    EXPECT_FALSE(exportNames(L"C:/папка.1/файл", 1, 1).has_value());
}

}  // namespace
}  // namespace zelk
