/*
 * Runs the swap through the real Windows calls, with no step simulated. Each test writes an old
 * program, builds a finished Job and passes both to installUpdateAt with platformInstall(). One
 * test starts a helper program and waits for the command line it writes to started.txt; the others
 * provoke a refused start and a refused move, and expect the old bytes at the program's path.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "updates/crypto.h"
#include "updates/install.h"
#include "updates/messages.h"

namespace updates {
namespace {

namespace zt = zelk::test;

std::unique_ptr<Job> downloaded(const std::string& bytes) {
    auto job = std::make_unique<Job>();
    job->download = true;
    job->info.version = L"1.23.0";
    job->info.size = static_cast<std::uint32_t>(bytes.size());
    EXPECT_TRUE(sha256(bytes.data(), bytes.size(), job->info.digest));
    job->data = bytes;
    job->done = true;
    return job;
}

// The whole swap with the real Windows calls, the start included: the new
// program runs in the program's folder with "--updated".
TEST(InstallUpdateWin32, StartsTheNewVersionWithUpdated) {
    const std::string marker = zt::readFile(zt::builtProgram(L"zelk_updated_marker"));
    // Stops here if the helper program was not built or could not be read, before an empty file is
    // installed.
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
    // The new process runs on its own after installUpdateAt returns, so its file is polled for,
    // for up to 60 seconds. The steady clock is not affected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!zt::fileExists(started) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string line;
    // The file can exist before its text has been written, so an empty read is repeated, up to 500
    // times with 10 ms between reads.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        line = zt::readFile(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::wstring expected = L"\"" + exe + L"\" --updated";
    // The file holds raw UTF-16, and wchar_t is two bytes on Windows, hence half the byte count.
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
