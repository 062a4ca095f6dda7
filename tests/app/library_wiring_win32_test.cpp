// The program's library commands and its export runner inside this
// process: the prepared copy through the real export thread and its end
// message, the one-at-a-time rule, and the exit path's join of a hung
// export. A Windows test program stands in for ffmpeg.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include "app/export_runner_win32.h"
#include "app/library_win32.h"
#include "app/program_values.h"
#include "base/app_messages.h"
#include "base/text.h"
#include "export/export_job.h"
#include "library/library_actions.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/fake_app_hosts_win32.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

constexpr DWORD kLimit = 60'000;

// The controller's routing of the export's end message, to the library in
// the window's user data.
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageExportFinished) {
        auto* library = reinterpret_cast<LibraryActions*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (library) {
            library->onExportFinished(wParam != 0, lParam != 0);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

using test::clipboardFile;

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> filesEndingWith(const std::wstring& folder, const std::wstring& end) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        if (endsWith(data.cFileName, end)) {
            found.push_back(data.cFileName);
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

std::uint64_t utcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void setTimes(const std::wstring& path, std::uint64_t time) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME value{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(SetFileTime(file, &value, &value, &value));
    CloseHandle(file);
}

// While a recording runs, the file it writes stays out of the recent list.
TEST(LibraryWiring, TheRecentListLeavesOutTheRunningRecording) {
    test::TempFolder folder;
    const std::wstring earlier = folder.file(L"Зелк 2026-03-07 12-00-00.avi");
    const std::wstring running = folder.file(L"Зелк 2026-03-07 12-30-00.avi");
    test::writeFile(earlier, std::string(2048, 'a'));
    test::writeFile(running, std::string(2048, 'a'));
    const std::uint64_t start = utcNow() - 600'000'000ull;  // ten minutes ago
    setTimes(earlier, start - 600'000'000ull);
    ProgramValues values;
    values.recordingsFolder = folder.path();
    test::FakeLibraryActionsHost host;
    ProgramExports exports(nullptr);
    LibraryActions library(nullptr, host, exports.runner(), values);

    host.filter = RecentFilter{true, start};  // recording
    library.rebuildRecentRecordings();
    ASSERT_EQ(library.recentRecordings().size(), 1u);
    EXPECT_EQ(library.recentRecordings()[0].path, earlier);

    host.filter = RecentFilter{false, start};  // idle
    library.rebuildRecentRecordings();
    ASSERT_EQ(library.recentRecordings().size(), 2u);
    EXPECT_EQ(library.recentRecordings()[0].path, running);
    EXPECT_EQ(library.recentRecordings()[1].path, earlier);
}

TEST(LibraryWiring, APreparedCopyIsPastedAndTheExitStopsAHungExport) {
    test::TempFolder folder;
    const std::wstring source = folder.file(L"Зелк 2026-03-07 12-00-00.avi");
    test::writeFile(source, std::string(4096, 'a'));  // nothing the transcoder can read
    const std::wstring mp4 = folder.file(L"stand-in.mp4");
    test::writeFile(mp4, test::minimalMp4());
    const std::wstring log = folder.file(L"calls.log");
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_LOG", log.c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_MP4", mp4.c_str());
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", L"copy");

    WNDCLASSW type{};
    type.lpfnWndProc = testWindowProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"ZelkLibraryWiringTest";
    RegisterClassW(&type);
    HWND window = CreateWindowExW(0, type.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, type.hInstance, nullptr);
    ASSERT_TRUE(window);
    ProgramValues values;
    test::FakeLibraryActionsHost host;
    host.current = {true, false, test::builtProgram(L"zelk_fake_export_ffmpeg")};
    ProgramExports exports(window);
    LibraryActions library(window, host, exports.runner(), values);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&library));
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }

    // The copy command with compression on: the export thread makes the
    // copy, its end message puts it on the clipboard.
    library.copyVideo(source);
    EXPECT_TRUE(exports.runs());
    ASSERT_TRUE(test::pumpUntil([&] { return !exports.runs(); }, kLimit));
    const std::wstring copy = folder.file(L"Зелк 2026-03-07 12-00-00 — Telegram.mp4");
    EXPECT_EQ(test::readFile(copy), test::minimalMp4());
    EXPECT_EQ(clipboardFile(), copy);
    EXPECT_EQ(host.saved, copy);

    // A second request while one runs is refused with the waiting message.
    test::writeFile(log, "");  // the stand-in takes its turn in the plan from the log
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", L"hang");
    library.copyVideo(source);
    ASSERT_TRUE(exports.runs());
    ASSERT_TRUE(test::waitUntil(
        [&] { return !filesEndingWith(folder.path(), L".export.mp4").empty(); }, kLimit))
        << "the stand-in writes part of its output, then never ends";
    library.copyVideo(source);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kMessageExportBusy);
    EXPECT_EQ(host.messages[0].caption, kMainCaption);
    EXPECT_TRUE(exports.runs());

    // The exit path stops the hung ffmpeg and joins at once; nothing is left.
    const ULONGLONG before = GetTickCount64();
    exports.stopAndJoin();
    EXPECT_LT(GetTickCount64() - before, 10'000u);
    EXPECT_FALSE(exports.runs());
    EXPECT_TRUE(filesEndingWith(folder.path(), L".export.mp4").empty());
    EXPECT_FALSE(exists(folder.file(L"Зелк 2026-03-07 12-00-00 — Telegram (2).mp4")));
    EXPECT_TRUE(exists(source));
    // Its end message, if any, finds nothing left to collect.
    test::pumpUntil([] { return true; }, kLimit);

    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_LOG", nullptr);
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_MP4", nullptr);
    SetEnvironmentVariableW(L"ZELK_FAKE_EXPORT_PLAN", nullptr);
}

}  // namespace
}  // namespace zelk
