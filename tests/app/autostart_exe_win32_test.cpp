/*
 * Clicks the autostart switch in the running program and checks the shortcut file it leaves in the
 * Startup folder. The program is a separate process, so its effects are polled for up to a time
 * limit instead of being checked at once. The fixture deletes the file around each test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <objbase.h>

#include <optional>

#include "app/autostart_state.h"
#include "app/autostart_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::ZelkProcess;

// The panel's autostart switch makes and removes the shortcut in the
// prefix's real Startup folder.
class AutostartExe : public ZelkExe {
protected:
    void SetUp() override {
        ZelkExe::SetUp();
        // Paired with CoUninitialize in TearDown, which GoogleTest runs even when an assertion in
        // SetUp fails.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        shortcut = startupShortcutPath();
        ASSERT_FALSE(shortcut.empty());
        // With a leftover file the first wait for the shortcut would succeed before the click had
        // any effect.
        DeleteFileW(shortcut.c_str());
    }
    void TearDown() override {
        ZelkExe::TearDown();
        DeleteFileW(shortcut.c_str());
        CoUninitialize();
    }

    bool shortcutExists() const {
        return GetFileAttributesW(shortcut.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::wstring shortcut;
    Win32AutostartSystem system;
};

TEST_F(AutostartExe, ThePanelSwitchMakesAndRemovesTheTrayShortcut) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);

    test::clickButton(window, PanelButton::Autostart);
    ASSERT_TRUE(test::waitUntil([this] { return shortcutExists(); }, kLimit));
    std::optional<ShortcutFields> fields;
    // The file can exist before its contents are complete, so reading is repeated until the fields
    // come out.
    ASSERT_TRUE(test::waitUntil(
        [&] { return (fields = system.readShortcut(shortcut)).has_value(); }, kLimit));
    EXPECT_EQ(fields->arguments, L"--tray");
    EXPECT_EQ(fields->description, kAutostartDescription);
    EXPECT_TRUE(system.samePath(fields->target, test::builtProgram(L"Zelk")))
        << toUtf8(fields->target);
    // Asks the same state check with the expected path and target, so the shortcut must also be
    // recognised as the program's own.
    EXPECT_EQ(readAutostartState({shortcut, test::builtProgram(L"Zelk")}, system),
              AutostartState::Ours);

    test::clickButton(window, PanelButton::Autostart);
    EXPECT_TRUE(test::waitUntil([this] { return !shortcutExists(); }, kLimit));
    EXPECT_EQ(test::findMessageBox(zelk.id()), nullptr);
}

TEST_F(AutostartExe, AForeignFileOfThatNameIsReportedAndLeftAlone) {
    const std::string foreign = "not a shell link";
    ASSERT_TRUE(test::writeFile(shortcut, foreign));
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);

    test::clickButton(window, PanelButton::Autostart);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = test::findMessageBox(zelk.id())) != nullptr; },
                                kLimit));
    EXPECT_EQ(test::messageBoxText(box), kAutostartForeignMessage);
    EXPECT_EQ(test::windowText(box), kAutostartCaption);
    // Posted rather than sent, so the test does not block while the box closes; the wait below
    // sees it go.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(test::waitUntil([&] { return !IsWindow(box); }, kLimit));
    // Compared after the box has closed, so a change made up to then would show.
    EXPECT_EQ(test::readFile(shortcut), foreign);
}

}  // namespace
}  // namespace zelk
