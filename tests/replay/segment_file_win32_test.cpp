/*
 * Checks the Windows segment files: their names, their exclusive sharing, their deletion on close
 * or when the process is killed, and the folders accepted for them. The kill test starts this same
 * executable again with an event name in the environment. A static initialiser finds that name and
 * turns the new process into a child that fills a store, signals and sleeps. The folder tests
 * either point TMP at a bad folder and push into a real store, or call isLocalTempFolder with a
 * fake drive query.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>

#include "base/unique_handle_win32.h"
#include "replay/replay_store.h"
#include "replay/segment_file_win32.h"
#include "tests/replay/replay_payloads.h"
#include "tests/replay/segment_probe.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace zelk {
namespace {

using test::failureOf;

constexpr const wchar_t* kChildEventVariable = L"ZELK_REPLAY_CHILD_EVENT";

// The child of AKilledProcessLeavesNothingBehind: the test executable started
// again with kChildEventVariable set. It fills a store with two segment files,
// reports through the named event and waits to be killed; it never reaches
// the tests.
[[noreturn]] void holdSegmentsUntilKilled(const wchar_t* eventName) {
    // Any failure falls through to ExitProcess. The parent waits on the process handle as well as
    // the event, so it learns of this at once instead of after its timeout.
    try {
        ReplayStore store;
        store.init();
        for (int n = 1; n <= 15; ++n) {
            test::push(store, test::picture(n), test::sound(n));
        }
        // The event is only opened, never created here, so the parent must have made it before
        // starting the child. It is set after the pushes, when the segment files already exist.
        UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
        if (ready && SetEvent(ready.get())) {
            Sleep(INFINITE);
        }
    } catch (...) {
    }
    ExitProcess(1);
}

// Runs during static initialisation, ahead of the test runner. In the normal process it just
// yields false; in a child the call below does not return.
const bool kIsChild = [] {
    wchar_t eventName[128];
    DWORD length = GetEnvironmentVariableW(kChildEventVariable, eventName, 128);
    // Zero means there is no name to report to. A result of 128 or more is the size that would
    // have been needed, and then eventName holds no usable text.
    if (length > 0 && length < 128) {
        holdSegmentsUntilKilled(eventName);
    }
    return false;
}();

bool isSegmentName(const std::wstring& name) {
    // "Zelk-{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.tmp"
    const std::wstring pattern = L"Zelk-{########-####-####-####-############}.tmp";
    // With equal lengths one index can walk both strings.
    if (name.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A '#' accepts one hexadecimal digit of either case; any other pattern character must
        // match exactly.
        if (pattern[i] == L'#' ? !std::iswxdigit(name[i]) : name[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

class Win32SegmentFileTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::ScopedTempFolder tempFolder{folder.path()};
};

TEST_F(Win32SegmentFileTest, IsNamedUnsharedAndDeletedOnClose) {
    auto file = platformSegmentFiles().create();
    const auto names = test::zelkNamesIn(folder.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(isSegmentName(names[0])) << names[0];
    const std::wstring path = folder.file(names[0]);

    // Nobody else may open it, not even only to read.
    UniqueHandle other(CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(other);
    // The error code shows that sharing refused the open; a missing file or a wrong path would
    // fail with a different one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    const std::string first = "first payload", second = "second";
    ASSERT_TRUE(file->writeAt(0, first.data(), first.size()));
    ASSERT_TRUE(file->writeAt(first.size(), second.data(), second.size()));
    std::string back(second.size(), '\0');
    ASSERT_TRUE(file->readAt(first.size(), back.data(), back.size()));
    EXPECT_EQ(back, second);
    // The file holds 13 + 6 = 19 bytes, so seven bytes from offset 13 run past its end and the
    // whole read must fail.
    EXPECT_FALSE(file->readAt(first.size(), back.data(), back.size() + 1)) << "short read";

    ASSERT_TRUE(alterSegmentByteForTest(*file, 0));
    ASSERT_TRUE(file->readAt(0, back.data(), 1));
    // The hook inverts every bit: 'f' is 0x66 and becomes 0x99. The cast brings the int result of
    // ~ back to char, so that both sides compare alike.
    EXPECT_EQ(back[0], static_cast<char>(~'f'));

    file.reset();
    EXPECT_TRUE(test::zelkNamesIn(folder.path()).empty());
}

bool runsOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(Win32SegmentFileTest, IsLeftOutOfTheSearchIndex) {
    auto file = platformSegmentFiles().create();
    const auto names = test::zelkNamesIn(folder.path());
    ASSERT_EQ(names.size(), 1u);
    const DWORD attributes = GetFileAttributesW(folder.file(names[0]).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // The test is skipped only if the flag is missing and this is Wine. On Windows a missing flag
    // goes on to fail below.
    if (!(attributes & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) && runsOnWine()) {
        GTEST_SKIP() << "Wine does not keep FILE_ATTRIBUTE_NOT_CONTENT_INDEXED";
    }
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

TEST_F(Win32SegmentFileTest, AKilledProcessLeavesNothingBehind) {
    wchar_t eventName[64];
    // The process id keeps test runs that overlap in one session from sharing an event.
    std::swprintf(eventName, 64, L"Local\\ZelkReplayChild-%lu", GetCurrentProcessId());
    // Manual reset and initially unset, so the signal stays on however late the parent starts to
    // wait.
    UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, eventName));
    ASSERT_TRUE(ready);

    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    // The quotes keep a program path with spaces in one piece. CreateProcessW may write into the
    // command line, so it gets a buffer of its own.
    std::wstring commandLine = L"\"" + std::wstring(program, length) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    // The child inherits the environment: TMP pointing at the test folder and
    // the event to report on. No handles are inherited.
    SetEnvironmentVariableW(kChildEventVariable, eventName);
    const BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // The child already has its copy of the environment. The variable is removed before the
    // assertion so that a failed start does not leave it set for the rest of the run.
    SetEnvironmentVariableW(kChildEventVariable, nullptr);
    ASSERT_TRUE(started);
    UniqueHandle process(child.hProcess);
    UniqueHandle thread(child.hThread);

    // The event comes first, so WAIT_OBJECT_0 means ready. A child that exits early gives
    // WAIT_OBJECT_0 + 1, and a minute without either gives WAIT_TIMEOUT.
    HANDLE waits[2] = {ready.get(), process.get()};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, 60000);
    // Counted while the child still lives, since its files vanish with it.
    const int held = test::liveSegmentFiles(folder.path());
    // The child is stopped before anything is asserted, so a failed expectation cannot leave it
    // sleeping forever.
    TerminateProcess(process.get(), 9);
    WaitForSingleObject(process.get(), 60000);
    ASSERT_EQ(woken, WAIT_OBJECT_0) << "the child did not get ready";
    EXPECT_EQ(held, 2);

    // The system closes the dead process's handles after it is signalled.
    EXPECT_TRUE(test::waitUntil([&] { return test::zelkNamesIn(folder.path()).empty(); }, 5'000));
}

TEST(Win32TempFolder, FoldersOffAFixedDriveAreRefused) {
    // A network share and a path far beyond MAX_PATH are refused on every system; the loop below
    // adds a missing drive if it finds one.
    std::vector<std::wstring> folders = {
        L"\\\\server\\share\\temp\\",
        L"C:\\" + std::wstring(300, L'a') + L"\\",
    };
    // A drive letter with nothing behind it, if this system has one free.
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
        const wchar_t root[4] = {letter, L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
            folders.push_back(std::wstring(root) + L"temp\\");
            break;
        }
    }
    for (const std::wstring& folder : folders) {
        test::ScopedTempFolder temp(folder);
        ReplayStore store;
        // init has to succeed even with a folder that will be refused; the error comes from the
        // first push, and the store must then still be empty.
        store.init();
        EXPECT_EQ(failureOf([&] { test::push(store, test::picture(1)); }),
                  kMessageNeedLocalTempFolder)
            << folder.substr(0, 40);
        EXPECT_EQ(store.size(), 0u);
    }
}

// fakeDrive is handed over as a plain function, so these globals carry its answer in and the root
// it was asked about out. Each case sets both before the call.
UINT fakeDriveType = DRIVE_FIXED;
std::wstring askedRoot;

UINT fakeDrive(const wchar_t* root) {
    askedRoot = root;
    return fakeDriveType;
}

TEST(Win32TempFolder, OnlyAFixedDriveRootQualifies) {
    // MAX_PATH is 260 with the terminator, so 259 characters is the longest path that fits. One
    // more character must be refused even on a fixed drive.
    const std::wstring longest = L"D:\\" + std::wstring(255, L'x') + L"\\";  // 259 characters
    const struct {
        std::wstring folder;
        UINT driveType;
        bool local;
    } cases[] = {
        {L"C:\\Users\\me\\AppData\\Local\\Temp\\", DRIVE_FIXED, true},
        {L"d:\\tmp\\", DRIVE_FIXED, true},
        {longest, DRIVE_FIXED, true},
        {longest + L"y", DRIVE_FIXED, false},
        {L"C:\\Temp\\", DRIVE_REMOTE, false},
        {L"E:\\Temp\\", DRIVE_REMOVABLE, false},
        {L"R:\\", DRIVE_RAMDISK, false},
        {L"F:\\", DRIVE_CDROM, false},
        {L"G:\\", DRIVE_NO_ROOT_DIR, false},
        {L"H:\\", DRIVE_UNKNOWN, false},
        {L"\\\\server\\share\\", DRIVE_FIXED, false},
        {L"\\\\?\\C:\\Temp\\", DRIVE_FIXED, false},
        {L"C:Temp\\", DRIVE_FIXED, false},
        {L"1:\\", DRIVE_FIXED, false},
        {L"C:", DRIVE_FIXED, false},
        {L"", DRIVE_FIXED, false},
    };
    for (const auto& c : cases) {
        fakeDriveType = c.driveType;
        askedRoot.clear();
        EXPECT_EQ(
            isLocalTempFolder(c.folder.c_str(), static_cast<DWORD>(c.folder.size()), fakeDrive),
            c.local)
            << c.folder.substr(0, 40) << " type " << c.driveType;
        // A path of the wrong shape may be refused without asking about a drive, which leaves
        // askedRoot empty. If the question was asked, it must name the bare root, such as "C:\",
        // and not the whole folder.
        if (!askedRoot.empty()) {
            EXPECT_EQ(askedRoot, c.folder.substr(0, 3));
        }
    }
}

}  // namespace
}  // namespace zelk
