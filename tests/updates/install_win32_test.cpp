#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/updates/downloaded_job.h"
#include "updates/crypto.h"
#include "updates/install.h"
#include "updates/messages.h"

namespace updates {
namespace {

namespace zt = zelk::test;

using test::downloaded;

// The whole swap with the real Windows calls, the start included: the new
// program runs in the program's folder with "--updated".
TEST(InstallUpdateWin32, StartsTheNewVersionWithUpdated) {
    const std::string marker = zt::readFile(zt::builtProgram(L"zelk_updated_marker"));
    ASSERT_GT(marker.size(), 1000u);
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Зелк.exe");
    const std::string old = "MZ old program";
    ASSERT_TRUE(zt::writeFile(exe, old));
    const auto job = downloaded(marker);
    std::wstring message;
    ASSERT_TRUE(installUpdateAt(*job, platformInstall(), exe, true, message)) << message.size();
    EXPECT_EQ(zt::readFile(exe), marker);
    EXPECT_EQ(zt::readFile(exe + L".v1.22.0.old"), old);

    const std::wstring started = folder.file(L"started.txt");
    // The new program writes its command line once it runs.
    std::string line;
    zt::waitUntil(
        [&] {
            line = zt::readFile(started);
            return !line.empty();
        },
        60'000);
    const std::wstring expected = L"\"" + exe + L"\" --updated";
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(line.data()), line.size() / 2),
              expected);
}

// Bytes that pass every check but are no program: CreateProcessW refuses
// them and the old file comes back.
TEST(InstallUpdateWin32, AFileWindowsCannotStartIsRolledBack) {
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    const std::string old = "MZ old program";
    ASSERT_TRUE(zt::writeFile(exe, old));
    const auto job = downloaded("MZ" + std::string(4096, 'x'));
    std::wstring message;
    EXPECT_FALSE(installUpdateAt(*job, platformInstall(), exe, true, message));
    EXPECT_EQ(message, kMessageStartFailed);
    EXPECT_EQ(zt::readFile(exe), old);
    EXPECT_FALSE(zt::fileExists(exe + L".v1.22.0.old"));
}

// A running program that another process holds open without sharing cannot
// be moved aside: nothing is replaced.
TEST(InstallUpdateWin32, ALockedProgramIsNotReplaced) {
    zt::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    ASSERT_TRUE(zt::writeFile(exe, "MZ old"));
    // Share mode 0 refuses every other open, including the delete access that a rename needs, even
    // from this same process.
    HANDLE lock = CreateFileW(exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const auto job = downloaded("MZ" + std::string(100, 'n'));
    std::wstring message;
    EXPECT_FALSE(installUpdateAt(*job, platformInstall(), exe, false, message));
    // Has to be closed before the file is read back, because the lock would refuse that read too.
    CloseHandle(lock);
    EXPECT_EQ(message, kMessageCannotReplace);
    EXPECT_EQ(zt::readFile(exe), "MZ old");
}

}  // namespace
}  // namespace updates
