#include <windows.h>

#include <gtest/gtest.h>

#include "engine/text.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "updates/messages.h"

namespace zelk {
namespace {

using test::ZelkProcess;

constexpr DWORD kLimit = 60'000;

// The version the update tests' loopback server offers, set by the Linux
// side (tests/cli) once its server runs with the test build's key; without
// it there is nothing to update from.
std::wstring offeredVersion() {
    const wchar_t* version = _wgetenv(L"ZELK_UPDATE_TEST_VERSION");
    return version ? version : L"";
}

// The test build of the program (ZelkUpdateTest.exe, the update server on
// localhost) copied into a folder of its own as Zelk.exe: the automatic check
// finds the signed version, the update command asks, the answer is Yes, the
// new file replaces the running one, is started with "--updated", and the old
// process ends with 0. The new version is zelk_updated_marker.exe, which
// writes its command line into started.txt.
TEST(UpdateExe, YesInstallsTheSignedVersionAndStartsIt) {
    const std::wstring version = offeredVersion();
    if (version.empty()) {
        GTEST_SKIP() << "no update server (run through zelk_cli_tests, UpdateAppUnderWine)";
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
    test::TempFolder videos;
    {
        RegistryStore store(kRegistryKey);
        store.writeString(L"Videos", videos.path());
        store.writeDword(L"CompatibleCapture", 1);
        store.writeDword(L"Sound", 0);
    }
    ASSERT_EQ(test::mainWindows().size(), 0u) << "an instance of an earlier test still runs";

    test::TempFolder folder;
    const std::wstring exe = folder.file(L"Zelk.exe");
    const std::string oldBytes = test::readFile(test::builtProgram(L"ZelkUpdateTest"));
    const std::string newBytes = test::readFile(test::builtProgram(L"zelk_updated_marker"));
    ASSERT_FALSE(oldBytes.empty());
    ASSERT_FALSE(newBytes.empty());
    ASSERT_TRUE(test::writeFile(exe, oldBytes));

    const ULONGLONG start = GetTickCount64();
    ZelkProcess zelk(L"", exe);
    ASSERT_TRUE(zelk.started());
    HWND window = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&window] {
            window = test::findMainWindow();
            return window && !test::windowText(GetDlgItem(window, 15)).empty();
        },
        kLimit));
    EXPECT_EQ(test::windowText(GetDlgItem(window, 15)), L"Обновления");

    // The first automatic check, 15 s after the start, finds the version:
    // the update button then offers it.
    ASSERT_TRUE(test::waitUntil(
        [window] { return test::windowText(GetDlgItem(window, 15)) == L"Обновить"; }, kLimit))
        << toUtf8(test::windowText(GetDlgItem(window, 15)));
    EXPECT_GE(GetTickCount64() - start, 14'000u) << "the first check waits 15 s after the start";

    test::clickButton(window, 15);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = test::findMessageBox(zelk.id())) != nullptr; },
                                kLimit));
    EXPECT_EQ(test::windowText(box), updates::kUpdateCaption);
    EXPECT_EQ(test::messageBoxText(box), updates::installQuestion(version));
    test::keepPicture(box, L"e2e-update-question");
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    HWND yes = GetDlgItem(box, IDYES);
    ASSERT_NE(yes, nullptr);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));

    EXPECT_EQ(zelk.waitExit(kLimit), 0) << "the old process ends once the new one runs";
    const std::wstring started = folder.file(L"started.txt");
    ASSERT_TRUE(test::waitUntil(
        [&] { return GetFileAttributesW(started.c_str()) != INVALID_FILE_ATTRIBUTES; }, kLimit))
        << "the new version was not started";
    std::string line;
    ASSERT_TRUE(test::waitUntil([&] { return !(line = test::readFile(started)).empty(); }, kLimit));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(line.data()), line.size() / 2),
              L"\"" + exe + L"\" --updated");
    EXPECT_TRUE(test::readFile(exe) == newBytes) << "the signed version is in place";
    EXPECT_TRUE(test::readFile(exe + L".v1.22.0.old") == oldBytes)
        << "the running version is kept under its old name";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(folder.file(L"*.new").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "no new file is left behind";
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    EXPECT_TRUE(test::mainWindows().empty());
}

}  // namespace
}  // namespace zelk
