/*
 * Checks recording files against Win32 sharing modes and reparse points. Handles opened directly
 * with CreateFileW play the other program: their share flags decide whether verifySaved and
 * openToFlush can open the same path, and the scope of a UniqueHandle sets how long the hold
 * lasts. Another test turns the day folder into a junction, or a directory link where that fails,
 * and expects makeRecordingPath to refuse it.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/file_system.h"
#include "base/unique_handle_win32.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Another program holding the file open without sharing makes the check
// retry six times and then give up.
TEST(RecordingFilesWin32, SharingViolationRetriesThenFails) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"busy.avi");
    ASSERT_TRUE(test::writeFile(path, std::string(1000, 'a')));
    {
        // Share mode 0 makes other opens of the file fail with a sharing violation until this
        // handle closes. The inner block ends its life before the last check, which then succeeds.
        UniqueHandle exclusive(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(exclusive);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(verifySaved(path));
        // The pauses add up to 300 ms; the bound of 250 leaves room for waits that end a little
        // early.
        const auto waited = std::chrono::steady_clock::now() - started;
        // Five pauses of 60 ms lie between the six attempts.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 250);
    }
    EXPECT_TRUE(verifySaved(path));
}

// A reader that shares reading does not stop the check.
TEST(RecordingFilesWin32, SharedReaderDoesNotBlockTheCheck) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"read.avi");
    ASSERT_TRUE(test::writeFile(path, std::string(1000, 'a')));
    // Sharing read alone would not do: flushing a file on Windows takes a handle with write
    // access, and this reader has to permit that.
    UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(verifySaved(path));
}

// Makes `link` a junction to `target` (a mount-point reparse point).
bool makeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        return false;
    }
    // A directory can be opened as a handle only with backup semantics. The reparse flag opens the
    // folder itself and does not follow a link.
    UniqueHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    if (!folder) {
        return false;
    }
    // The target of a mount point is stored in the NT form with this prefix, so the path passed in
    // must be absolute.
    const std::wstring substitute = L"\\??\\" + target;
    const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    // The layout is 8 bytes of header, 8 bytes of name offsets and lengths, the target, its
    // two-byte terminator, and the terminator of an empty display name.
    std::string buffer(8 + 8 + substituteBytes + 2 + 2, '\0');
    auto* header = reinterpret_cast<unsigned char*>(buffer.data());
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(header, &tag, 4);
    // This length leaves out the first 8 bytes. A target of 4 characters becomes 8 with the
    // prefix, or 16 bytes, so the length is 28 and the buffer 36.
    const USHORT dataLength = static_cast<USHORT>(8 + substituteBytes + 2 + 2);
    std::memcpy(header + 4, &dataLength, 2);
    // Offset and length of the target, then of the display name, in bytes. With a 16-byte target
    // the values are 0, 16, 18, 0.
    const USHORT offsets[4] = {0, substituteBytes, static_cast<USHORT>(substituteBytes + 2), 0};
    std::memcpy(header + 8, offsets, 8);
    std::memcpy(header + 16, substitute.data(), substituteBytes);
    DWORD returned = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                           static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
}

TEST(RecordingFilesWin32, JunctionDayFolderIsRefused) {
    test::TempFolder folder;
    const std::wstring target = folder.file(L"elsewhere");
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    const std::wstring day = folder.file(L"2026-12-18");
    if (!makeJunction(day, target)) {
        // Wine cannot set mount points (ERROR_NOT_SUPPORTED); a directory
        // symbolic link is a reparse point just the same.
        const DWORD junctionError = GetLastError();
        // A failed attempt can leave the plain directory behind, and the link below needs that
        // name free. The error code is saved first because later calls may overwrite it.
        RemoveDirectoryW(day.c_str());
        if (!CreateSymbolicLinkW(
                day.c_str(), target.c_str(),
                SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
            GTEST_SKIP() << "this system makes neither junctions (error " << junctionError
                         << ") nor directory links (error " << GetLastError() << ")";
        }
    }
    const DWORD attributes = GetFileAttributesW(day.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Wine 8 makes a link it cannot read back as a reparse point.
        GTEST_SKIP() << "the link made here is not a readable reparse point (attributes "
                     << attributes << ")";
    }
    try {
        makeRecordingPath(folder.path(), true, {2026, 12, 18, 9, 0, 0}, platformFileSystem());
        ADD_FAILURE() << "a junction day folder was accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Папка за этот день недоступна. Выберите другую папку.");
    }
    // Removes the link itself and leaves its target in place.
    RemoveDirectoryW(day.c_str());
}

// The file ffmpeg writes is opened beside it only once it holds data, and
// only where ffmpeg's handle shares writing (as the runtime library's open
// does); its flush then reaches what ffmpeg wrote, and ffmpeg writes on.
TEST(RecordingFilesWin32, AFileBeingWrittenIsOpenedToFlushWhereItsWriterShares) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"ffmpeg.partial.mp4");
    ASSERT_TRUE(test::writeFile(path, ""));
    struct Case {
        const char* name;
        DWORD writerShares;
        bool written;
        bool opened;
    };
    // The first two cases differ just in whether data was written, the last two just in the share
    // flags, so each condition is tested by itself.
    for (const Case& c :
         {Case{"empty: the writer may not have opened it", FILE_SHARE_READ | FILE_SHARE_WRITE,
               false, false},
          Case{"a writer that shares", FILE_SHARE_READ | FILE_SHARE_WRITE, true, true},
          Case{"a writer that shares nothing", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        // CREATE_ALWAYS empties the file, so a case does not see bytes that the previous one
        // wrote.
        UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, c.writerShares, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(writer);
        DWORD written = 0;
        if (c.written) {
            ASSERT_TRUE(WriteFile(writer.get(), "moov", 4, &written, nullptr));
        }
        std::unique_ptr<CheckedFile> file = platformFileSystem().openToFlush(path);
        EXPECT_EQ(file != nullptr, c.opened);
        if (file) {
            EXPECT_TRUE(file->flush());
            // The second handle is still open at this point, so the write also shows that it does
            // not lock the writer out.
            EXPECT_TRUE(WriteFile(writer.get(), "mdat", 4, &written, nullptr)) << "ffmpeg goes on";
        }
    }
}

// The folder is passed with a trailing backslash, which must not be doubled in the result.
TEST(RecordingFilesWin32, UsesBackslashes) {
    test::TempFolder folder;
    const std::wstring path = makeRecordingPath(folder.path() + L"\\", true,
                                                {2026, 12, 18, 9, 0, 0}, platformFileSystem());
    EXPECT_EQ(path, folder.path() + L"\\2026-12-18\\Зелк 2026-12-18 09-00-00.avi");
}

}  // namespace
}  // namespace zelk
