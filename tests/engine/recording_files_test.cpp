/*
 * Checks how recordings are named, reserved, verified and finished, using FakeFileSystem, whose
 * entries, counters and failure switches the tests set and read directly. Small helpers build the
 * expected paths from one fixed time, and messageOf turns a thrown Failure into text, so error
 * cases compare as plain strings. The tests follow a recording through its stages: a name is
 * reserved, backup parts are added, the content is verified, and the file is finished or
 * published. No fake outlives its test, so entries never leak from one to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/mp4_fixture.h"

namespace zelk {
namespace {

using test::FakeFileSystem;

const LocalTime kMarch7{2026, 3, 7, 18, 4, 9};

// Returned as a string so that it can be joined with literals; the character itself depends on the
// platform.
std::wstring sep() {
    return std::wstring(1, pathSeparator());
}

std::wstring root() {
    return sep() + L"rec";
}

std::wstring dayFolder() {
    return root() + sep() + L"2026-03-07";
}

// The full path without an ending. Tests append the number and the ending, as in stem() + L"
// (2).partial.mp4".
std::wstring stem() {
    return dayFolder() + sep() + L"Зелк 2026-03-07 18-04-09";
}

// Catches Failure alone, so another kind of exception still breaks the test. A step that does not
// throw yields a marker unlike the expected messages, which makes the mismatch readable.
std::wstring messageOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& failure) {
        return failure.message;
    }
    return L"<nothing raised>";
}

// Both calls use the same second and still get the plain stem, because the .partial.mp4 made first
// does not hold back an .avi.
TEST(MakeRecordingPath, NamesTheFileByDateAndTime) {
    FakeFileSystem files;
    EXPECT_EQ(makeRecordingPath(root(), false, kMarch7, files), stem() + L".partial.mp4");
    EXPECT_EQ(makeRecordingPath(root(), true, kMarch7, files), stem() + L".avi");
    EXPECT_TRUE(files.isPlainDirectory(dayFolder()));
    EXPECT_TRUE(files.exists(stem() + L".partial.mp4"));
    EXPECT_TRUE(files.exists(stem() + L".avi"));
}

// The year 987 has to become 0987 and the single digits 01 to 05, so names have a fixed width and
// sort by time.
TEST(MakeRecordingPath, PadsEveryFieldAndKeepsOneSeparator) {
    FakeFileSystem files;
    const LocalTime newYear{987, 1, 2, 3, 4, 5};
    const std::wstring expected =
        root() + sep() + L"0987-01-02" + sep() + L"Зелк 0987-01-02 03-04-05.avi";
    EXPECT_EQ(makeRecordingPath(root(), true, newYear, files), expected);
    FakeFileSystem other;
    // A root that already ends in a separator must give the same path, not one with a doubled
    // separator.
    EXPECT_EQ(makeRecordingPath(root() + sep(), true, newYear, other), expected);
}

TEST(MakeRecordingPath, SameSecondGetsTheNextNumber) {
    FakeFileSystem files;
    makeRecordingPath(root(), false, kMarch7, files);
    EXPECT_EQ(makeRecordingPath(root(), false, kMarch7, files), stem() + L" (2).partial.mp4");
    EXPECT_EQ(makeRecordingPath(root(), false, kMarch7, files), stem() + L" (3).partial.mp4");
}

// A free .partial.mp4 name is not enough: the finish later needs the .mp4 name and the backup
// needs its own. Either one being taken moves the whole recording to number 2, so the collision is
// avoided at the start.
TEST(MakeRecordingPath, Mp4SkipsNamesOfFinishedRecordingsAndBackups) {
    for (const std::wstring& taken : {std::wstring(L".mp4"), std::wstring(L" — резерв.avi")}) {
        FakeFileSystem files;
        files.entries[dayFolder()] = {FakeFileSystem::Kind::Directory, {}};
        files.entries[stem() + taken] = {};
        EXPECT_EQ(makeRecordingPath(root(), false, kMarch7, files), stem() + L" (2).partial.mp4")
            << taken.c_str();
        // An AVI recording is not held back by an MP4 of the same stem.
        EXPECT_EQ(makeRecordingPath(root(), true, kMarch7, files), stem() + L".avi");
    }
}

// A replay is written as .avi.partial and gets its .avi name when published. Reservations in both
// forms respect each other, while publishing must cope with a name taken in between.
TEST(PartialAvi, ReservedUnderATemporaryNameAndPublishedWithoutReplacing) {
    FakeFileSystem files;
    const std::wstring partial =
        reserveRecordingName(root(), RecordingName::PartialAvi, kMarch7, files);
    EXPECT_EQ(partial, stem() + L".avi.partial");
    // An AVI recording of the same second leaves the replay its name, and the
    // next replay skips the recording's.
    EXPECT_EQ(makeRecordingPath(root(), true, kMarch7, files), stem() + L" (2).avi");
    // The first replay holds the plain stem and the recording holds number 2, so this one gets 3.
    EXPECT_EQ(reserveRecordingName(root(), RecordingName::PartialAvi, kMarch7, files),
              stem() + L" (3).avi.partial");
    EXPECT_EQ(publishPartialAvi(partial, files), stem() + L".avi");
    EXPECT_FALSE(files.exists(partial));

    // The name was taken meanwhile: the next free one, the other file untouched.
    const std::wstring second = stem() + L" (3).avi.partial";
    files.entries[stem() + L" (3).avi"] = {FakeFileSystem::Kind::File, "another program's"};
    // The new number is added to the stem as it stands, so a stem ending in (3) becomes (3) (2).
    EXPECT_EQ(publishPartialAvi(second, files), stem() + L" (3) (2).avi");
    EXPECT_EQ(files.entries[stem() + L" (3).avi"].bytes, "another program's");
    // A move that fails for another reason is not retried under other names.
    EXPECT_EQ(publishPartialAvi(stem() + L" (9).avi.partial", files), L"");
}

TEST(MakeRecordingPath, ThousandTakenNamesFail) {
    FakeFileSystem files;
    files.entries[dayFolder()] = {FakeFileSystem::Kind::Directory, {}};
    files.entries[stem() + L".avi"] = {};
    // The plain name and the numbers 2 to 1000 make exactly 1000 taken names, after which the
    // search gives up.
    for (int n = 2; n <= 1000; ++n) {
        files.entries[stem() + L" (" + std::to_wstring(n) + L").avi"] = {};
    }
    EXPECT_EQ(messageOf([&] { makeRecordingPath(root(), true, kMarch7, files); }),
              L"Не удалось подобрать имя записи.");
    // Freeing the last number shows that 1000 itself is still tried.
    files.entries.erase(stem() + L" (1000).avi");
    EXPECT_EQ(makeRecordingPath(root(), true, kMarch7, files), stem() + L" (1000).avi");
}

// Three stages can refuse, each with its own message: creating the day folder, finding something
// there that is not a plain directory, and creating the file.
TEST(MakeRecordingPath, Failures) {
    {
        FakeFileSystem files;
        files.failCreate.insert(dayFolder());
        EXPECT_EQ(messageOf([&] { makeRecordingPath(root(), true, kMarch7, files); }),
                  L"Не удаётся создать папку за 2026-03-07. Выберите другую папку.");
    }
    for (FakeFileSystem::Kind kind : {FakeFileSystem::Kind::File, FakeFileSystem::Kind::Link}) {
        FakeFileSystem files;
        files.entries[dayFolder()] = {kind, {}};
        EXPECT_EQ(messageOf([&] { makeRecordingPath(root(), true, kMarch7, files); }),
                  L"Папка за этот день недоступна. Выберите другую папку.");
    }
    {
        FakeFileSystem files;
        // The day folder can still be made under this switch; otherwise the folder message would
        // appear here.
        files.failAllFileCreation = true;
        EXPECT_EQ(messageOf([&] { makeRecordingPath(root(), false, kMarch7, files); }),
                  L"Не удаётся создать видео. Проверьте папку и свободное место.");
    }
}

TEST(MakeRecordingPath, PathLimitIsCountedInUtf16Units) {
    // stem + ".avi" is 44 units under the day folder; the folder makes up the rest.
    const std::wstring tail = sep() + L"2026-03-07" + sep() + L"Зелк 2026-03-07 18-04-09.avi";
    // The tail is 40 units: 12 for the day folder with its two separators, 24 for the stem and 4
    // for .avi. For a total of 259 the folder is therefore 219 long, one separator and 218 fill
    // characters.
    const auto folderOfLength = [&](std::size_t total, wchar_t fill) {
        return sep() + std::wstring(total - tail.size() - 1, fill);
    };
    {
        FakeFileSystem files;
        const std::wstring path =
            makeRecordingPath(folderOfLength(259, L'a'), true, kMarch7, files);
        EXPECT_EQ(path.size(), 259u);
    }
    {
        FakeFileSystem files;
        EXPECT_EQ(
            messageOf([&] { makeRecordingPath(folderOfLength(260, L'a'), true, kMarch7, files); }),
            L"Слишком длинный путь. Выберите папку ближе к корню диска.");
    }
    // Where wchar_t has four bytes one element can hold this character. With two-byte elements the
    // cast below would cut the value down, so the case is left out there.
    if (sizeof(wchar_t) == 4) {
        // A character outside the basic plane is two UTF-16 units.
        FakeFileSystem files;
        std::wstring folder = folderOfLength(259, L'a');
        // The path still has 259 elements, but the last folder character now counts twice, giving
        // 260 UTF-16 units. A limit based on size() would wrongly accept it.
        folder.back() = static_cast<wchar_t>(0x1F3AE);
        EXPECT_EQ(messageOf([&] { makeRecordingPath(folder, true, kMarch7, files); }),
                  L"Слишком длинный путь. Выберите папку ближе к корню диска.");
    }
}

// An MP4 recording needs its backup names as well: the longest, " — резерв
// 999.avi", is 17 units against the 12 of ".partial.mp4". A folder that
// leaves room for the partial file but not for the backups is refused
// before anything is created.
TEST(MakeRecordingPath, Mp4NeedsRoomForItsLongestBackupName) {
    const std::wstring tail = sep() + L"2026-03-07" + sep() + L"Зелк 2026-03-07 18-04-09";
    const std::wstring longestBackup = L" — резерв 999.avi";
    const auto folderOfLength = [&](std::size_t total) {
        // The tail is 36 units here, as it has no ending. For 259 that leaves 259 - 36 - 17 - 1 =
        // 205 fill characters.
        return sep() + std::wstring(total - tail.size() - longestBackup.size() - 1, L'a');
    };
    {
        FakeFileSystem files;
        const std::wstring path = makeRecordingPath(folderOfLength(259), false, kMarch7, files);
        // 259 - 17 + 12 = 254: the partial's path stays five units under the limit, the room its
        // longest backup name needs.
        EXPECT_EQ(path.size(), 259u - longestBackup.size() + 12);
        BackupParts parts = backupPartsFor(path);
        // Part 1 has no number in its name, while the later ones run from 2 to 999. The last of
        // them fills the 259 units exactly.
        for (int part = 1; part <= 999; ++part) {
            ASSERT_NO_THROW(reserveBackupPart(parts, files)) << part;
        }
    }
    {
        FakeFileSystem files;
        // The partial's own path would be 255 units and fit; the refusal comes from the backup
        // name, which would need 260.
        EXPECT_EQ(messageOf([&] { makeRecordingPath(folderOfLength(260), false, kMarch7, files); }),
                  L"Слишком длинный путь. Выберите папку ближе к корню диска.");
        // A day folder entry would be acceptable, so the loop looks for files alone.
        for (const auto& [name, entry] : files.entries) {
            EXPECT_NE(entry.kind, FakeFileSystem::Kind::File)
                << "nothing created: " << toUtf8(name);
        }
    }
}

std::string bytesOfSize(std::size_t size) {
    return std::string(size, 'x');
}

TEST(VerifySaved, SizeFlushAndSharing) {
    FakeFileSystem files;
    files.entries[L"a.avi"] = {FakeFileSystem::Kind::File, bytesOfSize(224)};
    files.entries[L"b.avi"] = {FakeFileSystem::Kind::File, bytesOfSize(225)};
    EXPECT_FALSE(verifySaved(L"a.avi", files));
    EXPECT_TRUE(verifySaved(L"b.avi", files));
    EXPECT_FALSE(verifySaved(L"missing.avi", files));

    // The content is long enough, so the failed flush by itself must turn the result to false.
    files.failFlush = true;
    EXPECT_FALSE(verifySaved(L"b.avi", files));
    files.failFlush = false;

    // Five opens are refused and the sixth succeeds. There is one pause of 60 after each refusal,
    // hence six opens and five sleeps.
    files.sharingViolations = 5;
    files.opens = 0;
    EXPECT_TRUE(verifySaved(L"b.avi", files));
    EXPECT_EQ(files.opens, 6);
    EXPECT_EQ(files.sleeps, std::vector<int>(5, 60));

    // With a sixth refusal the attempts are used up. No pause follows the last one, so there are
    // still five sleeps. The counters add up across calls and have to be reset first.
    files.sharingViolations = 6;
    files.opens = 0;
    files.sleeps.clear();
    EXPECT_FALSE(verifySaved(L"b.avi", files));
    EXPECT_EQ(files.opens, 6);
    EXPECT_EQ(files.sleeps.size(), 5u);
}

// Builds one MP4 box: a big-endian 32-bit size that includes the 8 header bytes, the type, then a
// payload of zeros. For box("moov", 40) the size is 48, stored as 0, 0, 0, 48. The type must have
// four characters, or the header would not be 8 bytes long.
std::string box(const char* type, std::size_t payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload + 8);
    std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                      static_cast<char>(size >> 8), static_cast<char>(size)};
    return bytes + type + std::string(payload, '\0');
}

TEST(VerifySaved, PartialMp4NeedsMoovAndMdat) {
    FakeFileSystem files;
    const std::string both = test::Mp4Fixture{}.file();
    // All three box names are present and the 380 bytes pass the size rule, yet the file must
    // fail: a moov of zeros describes nothing playable.
    const std::string namesOnly = box("ftyp", 16) + box("mdat", 300) + box("moov", 40);
    files.entries[L"z.partial.mp4"] = {FakeFileSystem::Kind::File, namesOnly};
    EXPECT_FALSE(verifySaved(L"z.partial.mp4", files));
    // At 332 bytes this is over the size limit, so the outcome depends on whether the name asks
    // for the box scan.
    const std::string noMoov = box("ftyp", 16) + box("mdat", 300);
    files.entries[L"x.partial.mp4"] = {FakeFileSystem::Kind::File, both};
    files.entries[L"y.partial.mp4"] = {FakeFileSystem::Kind::File, noMoov};
    files.entries[L"y.mp4"] = {FakeFileSystem::Kind::File, noMoov};
    files.entries[L"y.PARTIAL.MP4"] = {FakeFileSystem::Kind::File, noMoov};
    EXPECT_TRUE(verifySaved(L"x.partial.mp4", files));
    EXPECT_FALSE(verifySaved(L"y.partial.mp4", files));
    // Only the exact ".partial.mp4" ending asks for the box scan.
    EXPECT_TRUE(verifySaved(L"y.mp4", files));
    EXPECT_TRUE(verifySaved(L"y.PARTIAL.MP4", files));
}

// Part numbers follow the count of parts already reserved: the first has no number, then come 2
// and 3. The base is the partial's path without its .partial.mp4 ending.
TEST(BackupParts, NamesAndReservations) {
    FakeFileSystem files;
    BackupParts parts = backupPartsFor(stem() + L".partial.mp4");
    EXPECT_EQ(parts.backupBase, stem());
    EXPECT_EQ(reserveBackupPart(parts, files), stem() + L" — резерв.avi");
    EXPECT_EQ(reserveBackupPart(parts, files), stem() + L" — резерв 2.avi");
    EXPECT_EQ(reserveBackupPart(parts, files), stem() + L" — резерв 3.avi");
    EXPECT_EQ(parts.backupParts.size(), 3u);

    // Unlike a recording name, a taken backup name is not skipped. The call throws, and the list
    // keeps its three parts, so finishMp4 would not delete a file that the recording did not
    // create.
    files.entries[stem() + L" — резерв 4.avi"] = {};
    EXPECT_EQ(messageOf([&] { reserveBackupPart(parts, files); }),
              L"Файл резерва уже существует. Повторите запись.");
    EXPECT_EQ(parts.backupParts.size(), 3u);

    BackupParts other = backupPartsFor(stem() + L" (2).partial.mp4");
    files.failAllFileCreation = true;
    EXPECT_EQ(messageOf([&] { reserveBackupPart(other, files); }),
              L"Не удаётся создать видео. Проверьте папку и свободное место.");
}

TEST(BackupParts, LongBaseIsRefused) {
    FakeFileSystem files;
    // " — резерв.avi" is 13 units: a base of 247 gives a 260-unit path.
    BackupParts parts;
    parts.backupBase = std::wstring(246, L'a');
    EXPECT_EQ(utf16Length(parts.backupBase + L" — резерв.avi"), 259u);
    EXPECT_NO_THROW(reserveBackupPart(parts, files));
    BackupParts longer;
    longer.backupBase = std::wstring(247, L'b');
    EXPECT_EQ(messageOf([&] { reserveBackupPart(longer, files); }),
              L"Слишком длинный путь. Выберите папку ближе к корню диска.");
}

TEST(FinishMp4, MovesVerifiedFileAndDeletesBackups) {
    FakeFileSystem files;
    const std::wstring partial = stem() + L".partial.mp4";
    files.entries[partial] = {FakeFileSystem::Kind::File, test::Mp4Fixture{}.file()};
    BackupParts parts = backupPartsFor(partial);
    reserveBackupPart(parts, files);
    reserveBackupPart(parts, files);
    EXPECT_EQ(finishMp4(partial, parts, files), stem() + L".mp4");
    EXPECT_TRUE(files.exists(stem() + L".mp4"));
    EXPECT_FALSE(files.exists(partial));
    // Equal lists mean that both backups were deleted, in the order they were reserved, and
    // nothing else was. The partial went by the move, not by a deletion.
    EXPECT_EQ(files.deleted, parts.backupParts);
}

TEST(FinishMp4, FailureKeepsPartialAndBackups) {
    const std::wstring partial = stem() + L".partial.mp4";
    const std::string good = test::Mp4Fixture{}.file();
    // The first case has 308 bytes and passes the size rule, so it fails for its boxes. The second
    // has good content and fails at the rename.
    const struct {
        const char* name;
        std::string content;
        bool finalExists;
    } cases[] = {
        {"no moov", box("mdat", 300), false},
        {"final name taken", good, true},
    };
    for (const auto& c : cases) {
        FakeFileSystem files;
        files.entries[partial] = {FakeFileSystem::Kind::File, c.content};
        if (c.finalExists) {
            files.entries[stem() + L".mp4"] = {FakeFileSystem::Kind::File, "earlier"};
        }
        BackupParts parts = backupPartsFor(partial);
        reserveBackupPart(parts, files);
        EXPECT_EQ(messageOf([&] { finishMp4(partial, parts, files); }),
                  L"Не удалось завершить MP4. Проверьте резервное видео AVI в папке за сегодня.")
            << c.name;
        EXPECT_TRUE(files.exists(partial)) << c.name;
        EXPECT_TRUE(files.exists(parts.backupParts.front())) << c.name;
        // An empty list shows that no deletion took place, so backups are not touched before the
        // move has succeeded.
        EXPECT_TRUE(files.deleted.empty()) << c.name;
        if (c.finalExists) {
            EXPECT_EQ(files.entries[stem() + L".mp4"].bytes, "earlier");
        }
    }
}

// Unlike verifySaved, which returns false, this one throws: 100 bytes are below the limit and
// raise the AVI message, while 4000 pass.
TEST(ConfirmAviSaved, FailsWithTheAviMessage) {
    FakeFileSystem files;
    files.entries[L"small.avi"] = {FakeFileSystem::Kind::File, bytesOfSize(100)};
    EXPECT_EQ(messageOf([&] { confirmAviSaved(L"small.avi", files); }),
              L"Не удалось подтвердить сохранение AVI.");
    files.entries[L"ok.avi"] = {FakeFileSystem::Kind::File, bytesOfSize(4000)};
    EXPECT_NO_THROW(confirmAviSaved(L"ok.avi", files));
}

}  // namespace
}  // namespace zelk
