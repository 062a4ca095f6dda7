/*
 * Runs the recording-file functions against the platform's real file system, with a TempFolder per
 * test. The main path is the life of one MP4 recording: an empty partial file is reserved, a
 * backup part is reserved, the written content is checked, and the partial is renamed to its final
 * name. Other tests plant leftovers of interrupted work in dated day folders, run the cleanup or
 * recovery before and after a writer lets go of its file, and compare what remains on disk. Times
 * are passed in as fixed values, so expected names can be written out literally.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "encoders/file_stream.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/mp4_fixture.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::TempFolder;

// Passing this same value again is what makes names collide within one second; its last field
// shows up padded as 01.
const LocalTime kNoon{2026, 12, 18, 12, 0, 1};

std::string boxBytes(const char* type, std::size_t payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload + 8);
    std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                      static_cast<char>(size >> 8), static_cast<char>(size)};
    return bytes + type + std::string(payload, '\1');
}

// The platform's own files: reservation, collisions, the check and the final
// rename behave the same on disk as the rules say.
TEST(RecordingFilesOnDisk, ReserveCheckAndFinish) {
    TempFolder folder;
    FileSystem& files = platformFileSystem();
    // The false argument asks for the MP4 form, which is named .partial.mp4 until it is finished.
    // The call also creates the day folder and leaves an empty file under the returned name, and
    // that file is the reservation.
    const std::wstring partial = makeRecordingPath(folder.path(), false, kNoon, files);
    ASSERT_TRUE(test::fileExists(partial));
    EXPECT_EQ(test::readFile(partial), "");
    EXPECT_TRUE(endsWith(partial, L"Зелк 2026-12-18 12-00-01.partial.mp4"));
    // The first reservation still occupies the plain name, so the same second yields number 2.
    const std::wstring second = makeRecordingPath(folder.path(), false, kNoon, files);
    EXPECT_TRUE(endsWith(second, L"Зелк 2026-12-18 12-00-01 (2).partial.mp4"));

    // An empty reservation does not pass the check.
    EXPECT_FALSE(verifySaved(partial, files));
    ASSERT_TRUE(test::writeFile(partial, test::Mp4Fixture{}.file()));
    EXPECT_TRUE(verifySaved(partial, files));

    // The base for backup names comes from the partial's own path. Reserving a part creates its
    // file and records it in parts, which is how finishMp4 knows what to delete.
    BackupParts parts = backupPartsFor(partial);
    const std::wstring backup = reserveBackupPart(parts, files);
    ASSERT_TRUE(test::fileExists(backup));
    // This must come after the partial has real content, because finishMp4 throws when the check
    // fails. On success the partial is moved and the backup is deleted, as the next lines confirm.
    const std::wstring final = finishMp4(partial, parts, files);
    EXPECT_TRUE(endsWith(final, L"Зелк 2026-12-18 12-00-01.mp4"));
    EXPECT_TRUE(test::fileExists(final));
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backup));

    // The next recording in the same second skips the finished name.
    const std::wstring third = makeRecordingPath(folder.path(), false, kNoon, files);
    // The plain stem is held by the finished .mp4 and number 2 by the second partial, so 3 is the
    // first free number.
    EXPECT_TRUE(endsWith(third, L"Зелк 2026-12-18 12-00-01 (3).partial.mp4"));
}

// What an interrupted replay save left goes at the next start of the buffer:
// only "Зелк … .avi.partial" files of today and yesterday, and never one that
// a save (of this or another process) is still writing.
TEST(RecordingFilesOnDisk, LeftoverPartialAvisOfTodayAndYesterdayGoUnlessInUse) {
    TempFolder folder;
    FileSystem& files = platformFileSystem();
    // Ten minutes past midnight on the first of March in a non-leap year: yesterday is 28
    // February, so stepping back one day has to cross a month.
    const LocalTime firstOfMarch{2027, 3, 1, 0, 10, 0};
    for (const wchar_t* day : {L"2027-03-01", L"2027-02-28", L"2027-02-27"}) {
        std::filesystem::create_directory(test::toPath(folder.file(day)));
    }
    const auto in = [&folder](const std::wstring& day, const std::wstring& name) {
        return folder.file(day) + pathSeparator() + name;
    };
    const std::wstring today = in(L"2027-03-01", L"Зелк 2027-03-01 00-01-02.avi.partial");
    const std::wstring yesterday = in(L"2027-02-28", L"Зелк 2027-02-28 23-59-00.avi.partial");
    const std::wstring older = in(L"2027-02-27", L"Зелк 2027-02-27 10-00-00.avi.partial");
    // Its name and folder match what the cleanup deletes; the open stream is all that protects it.
    const std::wstring writing = in(L"2027-03-01", L"Зелк 2027-03-01 00-09-59.avi.partial");
    const std::wstring recording = in(L"2027-03-01", L"Зелк 2027-03-01 00-01-02.avi");
    const std::wstring foreign = in(L"2027-03-01", L"clip.avi.partial");
    // The file being written is left out of this list because the stream below creates it.
    for (const std::wstring& path : {today, yesterday, older, recording, foreign}) {
        ASSERT_TRUE(test::writeFile(path, "RIFF...."));
    }
    // A save under way in another process holds its file the same way.
    std::unique_ptr<FileStream> stream = openSequentialFileStream(writing);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->write("RIFF", 4), 4u);
    ASSERT_TRUE(stream->flush());

    // First pass, with the stream still open. Of the six files just the two unused partials of
    // today and yesterday may go.
    removeLeftoverPartialAvis(folder.path(), firstOfMarch, files);
    EXPECT_FALSE(test::fileExists(today));
    EXPECT_FALSE(test::fileExists(yesterday));
    EXPECT_TRUE(test::fileExists(older)) << "only today's and yesterday's folders";
    EXPECT_TRUE(test::fileExists(writing)) << "still being written";
    EXPECT_TRUE(test::fileExists(recording));
    EXPECT_TRUE(test::fileExists(foreign));

    // Closing ends the hold, so the second pass, with the same arguments, now deletes the file
    // that the first one spared.
    EXPECT_TRUE(stream->close());
    removeLeftoverPartialAvis(folder.path(), firstOfMarch, files);
    EXPECT_FALSE(test::fileExists(writing)) << "once its writer has let go";
    // A missing save folder is nothing to clean.
    removeLeftoverPartialAvis(folder.file(L"нет такой"), firstOfMarch, files);
}

// A finish that cannot take its final name must throw and leave three files alone: the one already
// there, the partial and the backup. The last two hold the recording that would otherwise be lost.
TEST(RecordingFilesOnDisk, RenameNeverReplacesAnExistingFile) {
    TempFolder folder;
    FileSystem& files = platformFileSystem();
    const std::wstring partial = makeRecordingPath(folder.path(), false, kNoon, files);
    ASSERT_TRUE(test::writeFile(partial, test::Mp4Fixture{}.file()));
    BackupParts parts = backupPartsFor(partial);
    const std::wstring backup = reserveBackupPart(parts, files);
    // Written after the reservation on purpose: had this .mp4 existed earlier, makeRecordingPath
    // would have moved on to number 2 and the rename would have met no obstacle.
    ASSERT_TRUE(test::writeFile(parts.backupBase + L".mp4", "earlier recording"));
    try {
        finishMp4(partial, parts, files);
        ADD_FAILURE() << "finishMp4 replaced an existing file";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  L"Не удалось завершить MP4. Проверьте резервное видео AVI в папке за сегодня.");
    }
    EXPECT_EQ(test::readFile(parts.backupBase + L".mp4"), "earlier recording");
    EXPECT_TRUE(test::fileExists(partial));
    EXPECT_TRUE(test::fileExists(backup));
}

// The day folder is created, but not its missing parents. Here two levels above it do not exist,
// so creation fails and the message carries the date taken from the time passed in.
TEST(RecordingFilesOnDisk, MissingSaveFolderCannotHoldTheDayFolder) {
    TempFolder folder;
    const std::wstring missing = folder.file(L"нет") + pathSeparator() + L"глубже";
    try {
        makeRecordingPath(missing, true, kNoon, platformFileSystem());
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  L"Не удаётся создать папку за 2026-12-18. Выберите другую папку.");
    }
}

// The limit lies between 224 bytes, which fail, and 225, which pass. The .avi ending keeps the MP4
// box check out of it, so plain filler is enough, and a missing file gives false instead of an
// exception.
TEST(RecordingFilesOnDisk, SizeRule) {
    TempFolder folder;
    const std::wstring small = folder.file(L"small.avi");
    const std::wstring enough = folder.file(L"enough.avi");
    ASSERT_TRUE(test::writeFile(small, std::string(224, 'a')));
    ASSERT_TRUE(test::writeFile(enough, std::string(225, 'a')));
    EXPECT_FALSE(verifySaved(small));
    EXPECT_TRUE(verifySaved(enough));
    EXPECT_FALSE(verifySaved(folder.file(L"missing.avi")));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// What a crash left in the last two day folders, on the real file system of
// each platform: a playable leftover gets its name, the rest stays as it is.
TEST(RecordingFilesOnDisk, RecoveryNamesPlayableLeftoversOnly) {
    test::TempFolder folder;
    FileSystem& files = platformFileSystem();
    const LocalTime firstOfMarch{2027, 3, 1, 0, 10, 0};
    const std::wstring yesterday = folder.file(L"2027-02-28");
    const std::wstring today = folder.file(L"2027-03-01");
    // Asserting Created, and not merely success, shows that the folder was not there before.
    ASSERT_EQ(files.createDirectory(yesterday), CreateOutcome::Created);
    ASSERT_EQ(files.createDirectory(today), CreateOutcome::Created);
    const std::wstring sep(1, pathSeparator());
    const std::string playable = test::Mp4Fixture{}.file();

    const std::wstring leftover = yesterday + sep + L"Зелк 2027-02-28 23-50-00.partial.mp4";
    const std::wstring backup = yesterday + sep + L"Зелк 2027-02-28 23-50-00 — резерв.avi";
    const std::wstring broken = today + sep + L"Зелк 2027-03-01 00-01-00.partial.mp4";
    const std::wstring taken = today + sep + L"Зелк 2027-03-01 00-02-00.partial.mp4";
    const std::wstring writing = today + sep + L"Зелк 2027-03-01 00-03-00.partial.mp4";
    ASSERT_TRUE(test::writeFile(leftover, playable));
    ASSERT_TRUE(test::writeFile(backup, "backup"));
    // The same content cut 20 bytes short: it has the right name and plenty of bytes, but must not
    // count as playable.
    ASSERT_TRUE(test::writeFile(broken, playable.substr(0, playable.size() - 20)));
    ASSERT_TRUE(test::writeFile(taken, playable));
    ASSERT_TRUE(test::writeFile(today + sep + L"Зелк 2027-03-01 00-02-00.mp4", "earlier"));
    ASSERT_TRUE(test::writeFile(writing, playable));
    // Being written: under its writer's lock (Linux) or its open handle (Windows).
    std::unique_ptr<WriterMark> mark = files.markBeingWritten(writing);
    OpenOutcome outcome = OpenOutcome::Failed;
    // Where markBeingWritten gives no mark, an open check handle stands for the writer. Exactly
    // one of the two ways is used.
    std::unique_ptr<CheckedFile> handle = mark ? nullptr : files.openForCheck(writing, outcome);

    const std::vector<std::wstring> recovered =
        recoverLeftoverMp4s(folder.path(), firstOfMarch, files);
    // Comparing the whole vector also proves that the broken, taken and still written files were
    // not reported.
    EXPECT_EQ(recovered,
              std::vector<std::wstring>{yesterday + sep + L"Зелк 2027-02-28 23-50-00.mp4"});
    EXPECT_EQ(test::readFile(recovered.front()), playable);
    EXPECT_FALSE(test::fileExists(leftover));
    EXPECT_EQ(test::readFile(backup), "backup") << "backups stay";
    EXPECT_EQ(test::readFile(broken), playable.substr(0, playable.size() - 20));
    EXPECT_EQ(test::readFile(taken), playable) << "nothing is replaced";
    EXPECT_EQ(test::readFile(today + sep + L"Зелк 2027-03-01 00-02-00.mp4"), "earlier");
    EXPECT_TRUE(test::fileExists(writing));

    // Whichever of the two was held is released here; resetting the empty one does nothing.
    mark.reset();
    handle.reset();
    // Yesterday's leftover already has its final name, and the broken and taken files are refused
    // again, so the released file is the single new result.
    EXPECT_EQ(recoverLeftoverMp4s(folder.path(), firstOfMarch, files),
              std::vector<std::wstring>{today + sep + L"Зелк 2027-03-01 00-03-00.mp4"});
}

}  // namespace
}  // namespace zelk
