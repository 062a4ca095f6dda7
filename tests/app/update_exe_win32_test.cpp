#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "base/text.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "updates/messages.h"

namespace zelk {
namespace {

using test::ZelkProcess;

constexpr DWORD kLimit = 60'000;

// The test build of the program (ZelkUpdateTest.exe, the update server on
// localhost) copied into a folder of its own as Zelk.exe. The Linux side
// (tests/cli, UpdateAppUnderWine) runs the server with the test build's key
// and offers zelk_updated_marker.exe as the new version; that program writes
// its command line into started.txt. Without the server there is nothing to
// update from.
class UpdateExe : public ::testing::Test {
protected:
    void SetUp() override {
        const wchar_t* offered = _wgetenv(L"ZELK_UPDATE_TEST_VERSION");
        version = offered ? offered : L"";
        if (version.empty()) {
            GTEST_SKIP() << "no update server (run through zelk_cli_tests, UpdateAppUnderWine)";
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryKey);
        RegistryStore store(kRegistryKey);
        store.writeString(L"Videos", videos.path());
        store.writeDword(L"CompatibleCapture", 1);
        store.writeDword(L"Sound", 0);
        ASSERT_EQ(test::mainWindows().size(), 0u) << "an instance of an earlier test still runs";

        exe = folder.file(L"Zelk.exe");
        oldBytes = test::readFile(test::builtProgram(L"ZelkUpdateTest"));
        newBytes = test::readFile(test::builtProgram(L"zelk_updated_marker"));
        ASSERT_FALSE(oldBytes.empty());
        ASSERT_FALSE(newBytes.empty());
        ASSERT_TRUE(test::writeFile(exe, oldBytes));
    }

    void TearDown() override {
        for (HWND window : test::mainWindows()) {
            test::clickButton(window, PanelButton::Exit);
        }
        test::waitUntil([] { return test::mainWindows().empty(); }, kLimit);
    }

    // Starts the copy and waits for its panel.
    HWND start() {
        zelk = std::make_unique<ZelkProcess>(L"", exe);
        HWND window = nullptr;
        test::waitUntil(
            [&window] {
                window = test::findMainWindow();
                return window &&
                       !test::windowText(test::panelButton(window, PanelButton::Update)).empty();
            },
            kLimit);
        return window;
    }

    static std::wstring updateLabel(HWND window) {
        return test::windowText(test::panelButton(window, PanelButton::Update));
    }

    // Waits for the update question and answers Yes.
    void answerYes() {
        HWND box = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (box = test::findMessageBox(zelk->id())) != nullptr; }, kLimit));
        EXPECT_EQ(test::windowText(box), updates::kUpdateCaption);
        EXPECT_EQ(test::messageBoxText(box), updates::installQuestion(version));
        EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
        HWND yes = GetDlgItem(box, IDYES);
        ASSERT_NE(yes, nullptr);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
        ASSERT_TRUE(test::waitUntil([&] { return !IsWindow(box); }, kLimit));
    }

    std::wstring version;
    test::TempFolder videos;
    test::TempFolder folder;
    std::wstring exe;
    std::string oldBytes;
    std::string newBytes;
    std::unique_ptr<ZelkProcess> zelk;
};

// The first automatic check finds the version, the update command asks, the
// answer is Yes: the new file replaces the running one, is started with
// "--updated", and the old process ends with 0.
TEST_F(UpdateExe, YesInstallsTheSignedVersionAndStartsIt) {
    const ULONGLONG started = GetTickCount64();
    HWND window = start();
    ASSERT_TRUE(window);
    EXPECT_EQ(updateLabel(window), L"Обновления");

    // 15 s after the start the check runs by itself; the button then offers
    // the version.
    ASSERT_TRUE(test::waitUntil([window] { return updateLabel(window) == L"Обновить"; }, kLimit))
        << toUtf8(updateLabel(window));
    EXPECT_GE(GetTickCount64() - started, 14'000u) << "the first check waits 15 s after the start";

    test::clickButton(window, PanelButton::Update);
    answerYes();

    EXPECT_EQ(zelk->waitExit(kLimit), 0) << "the old process ends once the new one runs";
    const std::wstring startedFile = folder.file(L"started.txt");
    std::string line;
    ASSERT_TRUE(
        test::waitUntil([&] { return !(line = test::readFile(startedFile)).empty(); }, kLimit))
        << "the new version was not started";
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

// A copy of the running version already under the old name: the running file
// cannot be moved aside, the user is told, and the program goes on running
// from the untouched file.
TEST_F(UpdateExe, AnInstallThatCannotMoveTheRunningFileKeepsTheOldVersion) {
    const std::string earlier = "MZ an earlier copy";
    ASSERT_TRUE(test::writeFile(exe + L".v1.22.0.old", earlier));
    HWND window = start();
    ASSERT_TRUE(window);
    // Asked at once: the update command checks, then asks.
    test::clickButton(window, PanelButton::Update);
    answerYes();

    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = test::findMessageBox(zelk->id())) != nullptr; },
                                kLimit));
    EXPECT_EQ(test::windowText(box), updates::kUpdateCaption);
    EXPECT_EQ(test::messageBoxText(box), updates::kMessageCannotReplace);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    ASSERT_TRUE(test::waitUntil([&] { return !IsWindow(box); }, kLimit));

    EXPECT_TRUE(zelk->running());
    EXPECT_EQ(updateLabel(window), L"Обновления") << "the failed update is forgotten";
    EXPECT_TRUE(test::readFile(exe) == oldBytes);
    EXPECT_EQ(test::readFile(exe + L".v1.22.0.old"), earlier);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(folder.file(L"*.new").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "the new file is deleted again";
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk->waitExit(kLimit), 0);
    EXPECT_EQ(GetFileAttributesW(folder.file(L"started.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace zelk
