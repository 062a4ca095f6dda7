#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "base/text.h"
#include "library/catalogue.h"
#include "library/order_number.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Joins with the platform's own separator, so the expected paths in the tables hold wherever the
// tests run.
std::wstring in(const std::wstring& name) {
    return L"folder" + std::wstring(1, pathSeparator()) + name;
}

TEST(ComposeOrderedName, ReplacesAddsAndClearsTheNumber) {
    // Only the text from the marker up to the extension is replaced, so additions in front of it
    // such as " (2)" or " — резерв" survive. An empty number takes the marker away too. The
    // extension starts at the last dot: in "Заказ 7.1.mp4" the old number is "7.1", and 8 replaces
    // all of it.
    const struct {
        std::wstring oldPath;
        std::wstring number;
        std::wstring newPath;
    } cases[] = {
        {in(L"Зелк 2025-01-31 14-05-09 — Заказ 12.mp4"), L"13",
         in(L"Зелк 2025-01-31 14-05-09 — Заказ 13.mp4")},
        {in(L"Зелк 2025-01-31 14-05-09 — Заказ 12.mp4"), L"", in(L"Зелк 2025-01-31 14-05-09.mp4")},
        {in(L"Зелк 2025-01-31 14-05-09.mp4"), L"A-17",
         in(L"Зелк 2025-01-31 14-05-09 — Заказ A-17.mp4")},
        {in(L"Зелк 2025-01-31 14-05-09 — резерв.avi"), L"7",
         in(L"Зелк 2025-01-31 14-05-09 — резерв — Заказ 7.avi")},
        {in(L"Зелк 2025-01-31 14-05-09 (2).mp4"), L"x",
         in(L"Зелк 2025-01-31 14-05-09 (2) — Заказ x.mp4")},
        // Whatever followed the old marker goes with it.
        {in(L"Зелк 2025-01-31 14-05-09 — Заказ 1 — Telegram.mp4"), L"2",
         in(L"Зелк 2025-01-31 14-05-09 — Заказ 2.mp4")},
        // A marker in the folder's name is not the file's.
        {L"a — Заказ 1" + std::wstring(1, pathSeparator()) + L"Зелк.mp4", L"5",
         L"a — Заказ 1" + std::wstring(1, pathSeparator()) + L"Зелк — Заказ 5.mp4"},
        {L"Зелк.avi", L"9", L"Зелк — Заказ 9.avi"},
        {in(L"Зелк 2025-01-31 14-05-09 — Заказ 7.1.mp4"), L"8",
         in(L"Зелк 2025-01-31 14-05-09 — Заказ 8.mp4")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composeOrderedName(c.oldPath, c.number), c.newPath) << toUtf8(c.oldPath);
    }
}

TEST(OrderNumberText, TrimsSpacesAndChecksEachUnit) {
    // Spaces inside the number are part of it; only the two ends are cut.
    EXPECT_EQ(trimOrderNumber(L"  12 34  "), L"12 34");
    EXPECT_EQ(trimOrderNumber(L"    "), L"");
    EXPECT_EQ(trimOrderNumber(L""), L"");
    EXPECT_EQ(trimOrderNumber(L"\t1 "), L"\t1");  // only U+0020 is trimmed
    for (wchar_t ok : std::wstring(L"aZ09 .-_#№—ЁжÉ")) {
        EXPECT_TRUE(isAllowedOrderUnit(ok)) << static_cast<int>(ok);
    }
    // Besides the characters that Windows forbids in file names, this lists the controls that
    // change text direction, which could make a name read differently from what it is.
    for (wchar_t bad : std::wstring(
             L"<>:\"/\\|?*\t\n\x1F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069")) {
        EXPECT_FALSE(isAllowedOrderUnit(bad)) << static_cast<int>(bad);
    }
    // U+2065 and U+2029 sit directly below the two refused ranges, U+2066 to U+2069 and U+202A to
    // U+202E, so a range that starts one too early fails here. U+2070 lies a little above the
    // upper one.
    EXPECT_TRUE(isAllowedOrderUnit(L'\u2065'));
    EXPECT_TRUE(isAllowedOrderUnit(L'\u2070'));
    EXPECT_TRUE(isAllowedOrderUnit(L'\u2029'));
}

TEST(ApplyOrderNumber, RefusalsLeaveTheFileAlone) {
    test::FakeFileSystem files;
    const std::wstring old = in(L"Зелк 2025-01-31 14-05-09.mp4");
    // The file exists in the fake, so a refusal comes from the number and not from a missing
    // source.
    files.entries[old] = {};
    // The number is trimmed before its ending is judged, and case is ignored, so "7.Partial " is
    // refused like "7.partial". The row of 65 digits is too long by itself: the whole path would
    // be only 109 units. Blank fields give Unchanged because this file carries no number to clear.
    const struct {
        std::wstring field;
        OrderOutcome outcome;
    } cases[] = {
        {L"a/b", OrderOutcome::BadCharacters},
        {L"a?", OrderOutcome::BadCharacters},
        {L"1\x01", OrderOutcome::BadCharacters},
        {L"\u202Eevil", OrderOutcome::BadCharacters},
        // A name that both lists would take for a file still being written.
        {L"7.partial", OrderOutcome::BadCharacters},
        {L"x.export", OrderOutcome::BadCharacters},
        {L"X.EXPORT", OrderOutcome::BadCharacters},
        {L"7.Partial ", OrderOutcome::BadCharacters},
        {std::wstring(65, L'1'), OrderOutcome::TooLong},
        {L"", OrderOutcome::Unchanged},
        {L"   ", OrderOutcome::Unchanged},
    };
    for (const auto& c : cases) {
        const OrderResult result = applyOrderNumber(files, old, c.field);
        EXPECT_EQ(result.outcome, c.outcome) << toUtf8(c.field);
        // The same fake serves every row, so both the old entry and the total are checked: a
        // rename would lose the first, a copy would raise the second.
        EXPECT_EQ(files.entries.count(old), 1u);
        EXPECT_EQ(files.entries.size(), 1u);
    }
    EXPECT_EQ(std::wstring(orderMessage(OrderOutcome::BadCharacters)), kMessageOrderCharacters);
    EXPECT_EQ(std::wstring(orderMessage(OrderOutcome::TooLong)), kMessageOrderTooLong);
    EXPECT_EQ(std::wstring(orderMessage(OrderOutcome::RenameFailed)), kMessageOrderRenameFailed);
    // ".partial" inside a number is fine while the name goes on after it.
    EXPECT_EQ(applyOrderNumber(files, old, L"7.partial.x").outcome, OrderOutcome::Renamed);
}

// Only a regular file that the gallery lists gets a number: nothing else
// under or beside the recordings is renamed, whatever the number.
TEST(ApplyOrderNumber, OnlyAFinishedRecordingFileIsRenamed) {
    test::FakeFileSystem files;
    using Kind = test::FakeFileSystem::Kind;
    const struct {
        std::wstring name;
        Kind kind;
    } cases[] = {
        {L"2025-01-31", Kind::Directory},
        {L"Зелк 2025-01-31 14-05-09.mp4", Kind::Directory},
        {L"Зелк 2025-01-31 14-05-09.mp4", Kind::Link},
        {L"Зелк 2025-01-31 14-05-09.partial.mp4", Kind::File},
        {L"Зелк 2025-01-31 14-05-09.export.mp4", Kind::File},
        {L"Зелк 2025-01-31 14-05-09.MP4", Kind::File},
        {L"зелк 2025-01-31 14-05-09.mp4", Kind::File},
        {L"notes.txt", Kind::File},
    };
    for (const auto& c : cases) {
        files.entries.clear();
        files.entries[in(c.name)] = {c.kind, {}};
        for (const wchar_t* number : {L"7", L""}) {
            const OrderResult result = applyOrderNumber(files, in(c.name), number);
            EXPECT_EQ(result.outcome, OrderOutcome::NotARecording) << toUtf8(c.name);
            EXPECT_EQ(files.entries.size(), 1u);
            EXPECT_EQ(files.entries.count(in(c.name)), 1u);
        }
    }
    EXPECT_EQ(std::wstring(orderMessage(OrderOutcome::NotARecording)), kMessageOrderNotARecording);
    files.entries.clear();
    EXPECT_EQ(applyOrderNumber(files, in(L"Зелк 2025-01-31 14-05-09.mp4"), L"").outcome,
              OrderOutcome::RenameFailed);
    files.entries[in(L"Зелк 2025-01-31 14-05-09 — резерв.avi")] = {};
    EXPECT_EQ(applyOrderNumber(files, in(L"Зелк 2025-01-31 14-05-09 — резерв.avi"), L"7").outcome,
              OrderOutcome::Renamed);
}

TEST(ApplyOrderNumber, RenamesOnDiskWithoutReplacing) {
    test::TempFolder folder;
    const std::wstring old = folder.file(L"Зелк 2025-01-31 14-05-09.mp4");
    const std::wstring taken = folder.file(L"Зелк 2025-01-31 14-05-09 — Заказ 5.mp4");
    ASSERT_TRUE(test::writeFile(old, "recording"));
    ASSERT_TRUE(test::writeFile(taken, "another"));

    OrderResult result = applyOrderNumber(platformFileSystem(), old, L"  12 34  ");
    EXPECT_EQ(result.outcome, OrderOutcome::Renamed);
    EXPECT_EQ(result.newPath, folder.file(L"Зелк 2025-01-31 14-05-09 — Заказ 12 34.mp4"));
    EXPECT_FALSE(test::fileExists(old));
    EXPECT_EQ(test::readFile(result.newPath), "recording");

    // Kept apart because result is overwritten by the calls below, which all start from this name.
    const std::wstring numbered = result.newPath;
    // Number 5 leads to the path of the file already there. The rename has to fail rather than
    // replace it, and both contents prove that neither file was touched.
    result = applyOrderNumber(platformFileSystem(), numbered, L"5");
    EXPECT_EQ(result.outcome, OrderOutcome::RenameFailed);
    EXPECT_EQ(test::readFile(numbered), "recording");
    EXPECT_EQ(test::readFile(taken), "another");

    // The same number composes the path the file already has, so there is nothing to rename.
    result = applyOrderNumber(platformFileSystem(), numbered, L"12 34");
    EXPECT_EQ(result.outcome, OrderOutcome::Unchanged);

    // Clearing the number brings back the very first name, so adding and removing a number is a
    // round trip.
    result = applyOrderNumber(platformFileSystem(), numbered, L"");
    EXPECT_EQ(result.outcome, OrderOutcome::Renamed);
    EXPECT_EQ(result.newPath, old);
    EXPECT_EQ(test::readFile(old), "recording");
}

TEST(ApplyOrderNumber, RefusesANewPathOf260Units) {
    test::FakeFileSystem files;
    // The new path "<folder>/Зелк.mp4" + " — Заказ " + number: pad the folder
    // so that a number of n units gives a path of 250 + n units.
    const std::wstring base = L"Зелк 1.mp4";
    const std::size_t fixed = base.size() + std::wstring(kOrderMarker).size() + 1;
    const std::wstring folder(250 - fixed, L'd');
    const std::wstring old = folder + pathSeparator() + base;
    files.entries[old] = {};
    const OrderResult at259 = applyOrderNumber(files, old, std::wstring(9, L'1'));
    EXPECT_EQ(utf16Length(at259.newPath), 259u);
    EXPECT_EQ(at259.outcome, OrderOutcome::Renamed);
    files.entries.clear();
    files.entries[old] = {};
    const OrderResult at260 = applyOrderNumber(files, old, std::wstring(10, L'1'));
    EXPECT_EQ(utf16Length(at260.newPath), 260u);
    EXPECT_EQ(at260.outcome, OrderOutcome::TooLong);
    EXPECT_EQ(files.entries.count(old), 1u);
    // Units are UTF-16 units: a character above U+FFFF counts twice.
    const std::wstring emoji = sizeof(wchar_t) == 2
                                   ? std::wstring(L"\xD83D\xDE00")
                                   : std::wstring(1, static_cast<wchar_t>(0x1F600));
    const OrderResult pair = applyOrderNumber(files, old, std::wstring(8, L'1') + emoji);
    EXPECT_EQ(pair.outcome, OrderOutcome::TooLong);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(ComposeOrderedName, ASlashEndsTheFolderOnEveryPlatform) {
    EXPECT_EQ(composeOrderedName(L"a — Заказ 1/Зелк.mp4", L"2"), L"a — Заказ 1/Зелк — Заказ 2.mp4");
    // Neither the marker nor the dot in the folder's name counts: both are looked for only after
    // the last slash.
    EXPECT_EQ(orderNumberOf(L"a — Заказ 1.x/Зелк.mp4"), L"");
    // The dot belongs to the folder, so the file has no extension and the marker goes at the very
    // end.
    EXPECT_EQ(composeOrderedName(L"a.b/Зелк", L"2"), L"a.b/Зелк — Заказ 2");
}

}  // namespace
}  // namespace zelk
