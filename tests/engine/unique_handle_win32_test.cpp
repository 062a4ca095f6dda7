/*
 * Checks on real kernel and GDI objects that the owners free what they hold, at scope end or on
 * reset, and leave the thread's last error as it was.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "base/gdi_handles_win32.h"
#include "base/unique_handle_win32.h"

namespace zelk {
namespace {

// A failure path reads GetLastError after the owners of the step have gone.
TEST(UniqueHandleWin32, ClosingAnEventKeepsTheLastErrorAndClosesIt) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    // The duplicate keeps the event object itself alive, so the failing query below speaks only of
    // the handle value in raw.
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), raw, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    {
        UniqueHandle event(raw);
        SetLastError(ERROR_DISK_FULL);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the owner closed its handle";
    EXPECT_TRUE(CloseHandle(duplicate));
}

TEST(UniqueHandleWin32, AnInvalidHandleValueIsNone) {
    UniqueHandle file(CreateFileW(L"Z:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so the owner has to count
    // that value as empty too.
    EXPECT_FALSE(file);
    const DWORD error = GetLastError();
    file.reset();
    EXPECT_EQ(GetLastError(), error);
}

TEST(UniqueHandleWin32, ReleasingAGdiObjectKeepsTheLastError) {
    UniqueBitmap bitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    ASSERT_TRUE(bitmap);
    const HBITMAP raw = bitmap.get();
    SetLastError(ERROR_ACCESS_DENIED);
    bitmap.reset();
    // Read before GetObjectType, which may set an error of its own for the deleted bitmap.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetObjectType(raw), 0u) << "the bitmap was deleted";
}

}  // namespace
}  // namespace zelk
