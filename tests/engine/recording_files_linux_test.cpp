/*
 * Checks two refusals that are set up through POSIX calls: a day folder that is a symbolic link
 * and a day folder without write permission. Both tests place the folder under the name that the
 * passed date yields, so makeRecordingPath meets an existing entry, and the message tells which
 * step refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/failure.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

TEST(RecordingFilesLinux, DayFolderThatIsALinkIsRefused) {
    test::TempFolder folder;
    const std::wstring target = folder.file(L"elsewhere");
    std::filesystem::create_directory(test::toPath(target));
    ASSERT_EQ(::symlink(toUtf8(target).c_str(), toUtf8(folder.file(L"2026-12-18")).c_str()), 0);
    try {
        makeRecordingPath(folder.path(), true, {2026, 12, 18, 9, 0, 0}, platformFileSystem());
        ADD_FAILURE() << "a linked day folder was accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Папка за этот день недоступна. Выберите другую папку.");
    }
    // Had the link been followed, the reserved file would have landed here.
    EXPECT_TRUE(std::filesystem::is_empty(test::toPath(target)));
}

TEST(RecordingFilesLinux, UnwritableFolderFailsWithTheCreateMessage) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions";
    }
    test::TempFolder folder;
    const std::wstring day = folder.file(L"2026-12-18");
    std::filesystem::create_directory(test::toPath(day));
    // Read and execute without write lets the folder be entered but no file be created in it, so
    // the failure comes from the file step.
    std::filesystem::permissions(
        test::toPath(day), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        makeRecordingPath(folder.path(), true, {2026, 12, 18, 9, 0, 0}, platformFileSystem());
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Не удаётся создать видео. Проверьте папку и свободное место.");
    }
    // Without write permission, entries in the folder could not be deleted later.
    std::filesystem::permissions(test::toPath(day), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace zelk
