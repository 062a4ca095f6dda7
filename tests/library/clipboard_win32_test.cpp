/*
 * Runs the Win32 clipboard code against the real system clipboard and real temporary files. Hidden
 * windows stand in for the main window and for other programs; the helpers read back what was put
 * there through plain Win32 calls, so the results do not depend on the code under test. The
 * remembered path and the clipboard sequence number decide whether a copy still counts as ours,
 * and the tests change one or the other to see that decision flip. The clipboard is shared by the
 * whole desktop, so another program that uses it during a run can disturb these tests.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "library/clipboard_win32.h"
#include "library/library_actions.h"
#include "tests/support/library_fakes.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// A hidden top-level window to own the clipboard, as the main window does.
class OwnerWindow {
public:
    OwnerWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"zelk clipboard owner", WS_POPUP, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~OwnerWindow() { DestroyWindow(window_); }
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Returns the path only when the drop holds exactly one file. A clipboard without CF_HDROP gives
// an empty string, and one that can't be opened gives the marker text, so the two cases stay
// distinct in a failed expectation.
std::wstring droppedFile() {
    std::wstring path;
    if (!OpenClipboard(nullptr)) {
        return L"<clipboard busy>";
    }
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        HDROP drop = static_cast<HDROP>(data);
        if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
            wchar_t buffer[MAX_PATH] = {};
            DragQueryFileW(drop, 0, buffer, MAX_PATH);
            path = buffer;
        }
    }
    CloseClipboard();
    return path;
}

// Copies the raw bytes while the clipboard is still open, because the handle belongs to the
// clipboard and must not be used after it is closed. Nothing is freed here for the same reason.
std::vector<std::uint8_t> droppedBlock() {
    std::vector<std::uint8_t> bytes;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_HDROP)) {
            const SIZE_T size = GlobalSize(data);
            if (const void* locked = GlobalLock(data)) {
                bytes.assign(static_cast<const std::uint8_t*>(locked),
                             static_cast<const std::uint8_t*>(locked) + size);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    return bytes;
}

// Replaces whatever is on the clipboard with text, which also moves the sequence number on. The
// ASSERT leaves just this helper, not the test that calls it.
void copyText(HWND owner) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Three letters and the terminator, two bytes each: 8 bytes.
    std::memcpy(GlobalLock(text), L"abc", 8);
    GlobalUnlock(text);
    // From here the system owns the memory, so it isn't freed.
    SetClipboardData(CF_UNICODETEXT, text);
    CloseClipboard();
}

TEST(ClipboardWindows, PutsTheFileAsADropThatDragQueryFileReads) {
    OwnerWindow owner;
    ASSERT_NE(owner.get(), nullptr);
    test::TempFolder folder;
    const std::wstring path = folder.file(L"Зелк 2025-01-31 14-05-09 — Заказ 5.mp4");
    ASSERT_TRUE(test::writeFile(path, "video"));
    Win32Clipboard clipboard(owner.get());
    ClipboardMemory memory;
    ASSERT_TRUE(copyFileToClipboard(clipboard, memory, path));
    EXPECT_EQ(droppedFile(), path);
    const std::vector<std::uint8_t> expected = dropFilesPayload(path);
    const std::vector<std::uint8_t> block = droppedBlock();
    // GlobalSize may report more than was asked for, as the heap rounds blocks up. So the block
    // may be longer than the payload, and the next check compares just the leading bytes.
    ASSERT_GE(block.size(), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + expected.size()), expected);
    EXPECT_EQ(memory.lastCopiedPath, path);
    EXPECT_EQ(memory.lastCopySequence, GetClipboardSequenceNumber());
    EXPECT_TRUE(clipboard.ownedByMainWindow());
    EXPECT_TRUE(clipboardStillHolds(clipboard, memory, path));

    // A second window takes the clipboard over, so both the owner and the sequence number differ
    // from those of our copy.
    OwnerWindow other;
    copyText(other.get());
    EXPECT_FALSE(clipboard.ownedByMainWindow());
    EXPECT_FALSE(clipboardStillHolds(clipboard, memory, path));
}

TEST(ClipboardWindows, FoldersAndMissingFilesLeaveTheClipboardAlone) {
    OwnerWindow owner;
    test::TempFolder folder;
    Win32Clipboard clipboard(owner.get());
    // Recognisable values that no copy here would produce, so any write to the memory shows.
    ClipboardMemory memory{L"before", 3};
    copyText(owner.get());
    const DWORD sequence = GetClipboardSequenceNumber();
    EXPECT_FALSE(copyFileToClipboard(clipboard, memory, folder.path()));
    EXPECT_FALSE(copyFileToClipboard(clipboard, memory, folder.file(L"missing.mp4")));
    // An unchanged sequence number proves that the clipboard was not even emptied before the path
    // was refused.
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    EXPECT_EQ(memory.lastCopiedPath, L"before");
    EXPECT_EQ(memory.lastCopySequence, 3u);
}

TEST(ClipboardWindows, ABusyClipboardFailsAfterBoundedAttempts) {
    OwnerWindow owner;
    test::TempFolder folder;
    const std::wstring path = folder.file(L"Зелк.mp4");
    ASSERT_TRUE(test::writeFile(path, "video"));
    // 0: the holder is starting; 1: it has the clipboard open; 2: it may let go; 3: it could not
    // open it.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        // Lives on this thread because a window can be destroyed only by the thread that created
        // it.
        OwnerWindow other;
        if (OpenClipboard(other.get())) {
            stage = 1;
            while (stage.load() == 1) {
                Sleep(1);
            }
            CloseClipboard();
        } else {
            stage = 3;
        }
    });
    while (stage.load() == 0) {
        Sleep(1);
    }
    ASSERT_EQ(stage.load(), 1);
    Win32Clipboard clipboard(owner.get());
    const ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(clipboard.putFile(path));
    const ULONGLONG took = GetTickCount64() - started;
    stage = 2;
    holder.join();
    EXPECT_GE(took, 4u * 12 - 15);  // four waits of 12 ms, with the timer's coarseness
    EXPECT_LT(took, 5000u);
    // The same object succeeds once the holder has closed the clipboard, so an earlier failure
    // leaves nothing behind.
    EXPECT_TRUE(clipboard.putFile(path));
}

// The rename of a pending copy, on the real clipboard.
TEST(ClipboardWindows, ARenamedPendingCopyIsCopiedAgainOnlyWhileItIsOurs) {
    OwnerWindow owner;
    test::TempFolder folder;
    const std::wstring oldPath = folder.file(L"Зелк 2025-01-31 14-05-09.mp4");
    const std::wstring newPath = folder.file(L"Зелк 2025-01-31 14-05-09 — Заказ 5.mp4");
    ASSERT_TRUE(test::writeFile(oldPath, "video"));
    test::FakeHost host;
    test::FakeExportRunner exports;
    Win32Clipboard clipboard(owner.get());
    Library library{host, clipboard, exports, platformFileSystem()};
    copyVideo(library, oldPath);
    ASSERT_EQ(droppedFile(), oldPath);
    ASSERT_TRUE(MoveFileExW(oldPath.c_str(), newPath.c_str(), MOVEFILE_WRITE_THROUGH));
    afterOrderNumberSaved(library, oldPath, newPath);
    EXPECT_EQ(droppedFile(), newPath);

    // Renamed back after the user copied text elsewhere: the text stays.
    copyText(owner.get());  // even our own window, through another copy
    ASSERT_TRUE(MoveFileExW(newPath.c_str(), oldPath.c_str(), MOVEFILE_WRITE_THROUGH));
    afterOrderNumberSaved(library, newPath, oldPath);
    // The owner window is still ours here, so ownership alone can't tell the copies apart; the
    // changed sequence number does. Text has no CF_HDROP, hence the empty result.
    EXPECT_EQ(droppedFile(), L"");
}

}  // namespace
}  // namespace zelk
