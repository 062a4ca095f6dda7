/*
 * Checks the autostart switch against the Windows shell and the file system. Each test gets its
 * own folder, a program file, a path for the link and a COM apartment from the fixture. It then
 * puts something at the link's path, or leaves it empty, and checks the state that is read back.
 * That state decides what a toggle does: Missing creates the link, OursElsewhere repoints it, Ours
 * removes it, and Foreign leaves it untouched and returns a message.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include "app/autostart_win32.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Real shell links in a temporary folder standing in for the Startup folder.
class Win32AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shell links are COM objects, so this thread needs an apartment before a test uses them.
        // If the assertion below fails, gtest skips the test body but still runs TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        paths.shortcut = folder.file(kAutostartShortcutName);
        paths.program = folder.file(L"Zelk.exe");
        ASSERT_TRUE(test::writeFile(paths.program, "MZ"));
    }
    // The fixture's members are destroyed after this, so system must not hold COM interfaces
    // between calls.
    void TearDown() override { CoUninitialize(); }

    test::TempFolder folder;
    AutostartPaths paths;
    Win32AutostartSystem system;
};

TEST_F(Win32AutostartTest, TheStartupShortcutPathNamesTheStartupFolder) {
    const std::wstring path = startupShortcutPath();
    ASSERT_FALSE(path.empty());
    // The expected ending is 18 characters long, backslash included, so a new shortcut name needs
    // a new count here.
    EXPECT_EQ(path.substr(path.size() - 18), L"\\Zelk Recorder.lnk");
}

TEST_F(Win32AutostartTest, MakesOurShortcutAndReadsItBack) {
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::Missing);
    AutostartToggle on = toggleAutostart(paths, system);
    EXPECT_EQ(on.state, AutostartState::Ours);
    EXPECT_TRUE(on.message.empty());

    const std::optional<ShortcutFields> fields = system.readShortcut(paths.shortcut);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->arguments, L"--tray");
    EXPECT_EQ(fields->description, L"Зелк — запуск в трее без записи");
    EXPECT_TRUE(system.samePath(fields->target, paths.program)) << fields->target;
    // The working directory is the program's folder and keeps its trailing backslash.
    EXPECT_EQ(fields->workingDirectory, folder.path() + L"\\");
    EXPECT_EQ(fields->iconIndex, 0);

    AutostartToggle off = toggleAutostart(paths, system);
    EXPECT_EQ(off.state, AutostartState::Missing);
    EXPECT_TRUE(off.message.empty());
    EXPECT_FALSE(test::fileExists(paths.shortcut));
}

TEST_F(Win32AutostartTest, ReadsEachStateFromRealFiles) {
    // Ours, with the program's name in another letter case.
    std::wstring upper = paths.program;
    // The whole path changes case, folders included, so a plain text comparison with paths.program
    // would not match.
    for (wchar_t& c : upper) {
        c = static_cast<wchar_t>(towupper(c));
    }
    ASSERT_TRUE(writeShortcut(paths, upper, system));
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::Ours);

    // Ours, pointing to an older copy elsewhere.
    const std::wstring older = folder.file(L"old\\Zelk.exe");
    CreateDirectoryW(folder.file(L"old").c_str(), nullptr);
    ASSERT_TRUE(test::writeFile(older, "MZ"));
    // This replaces the link from the step above; the steps share one path, so their order
    // matters.
    ASSERT_TRUE(writeShortcut(paths, older, system));
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::OursElsewhere);
    // Toggling points it at this copy.
    AutostartToggle toggle = toggleAutostart(paths, system);
    EXPECT_EQ(toggle.state, AutostartState::Ours);
    EXPECT_TRUE(toggle.message.empty());

    // Somebody else's link: other arguments.
    ShortcutFields foreign = ownShortcutFields(paths.program, paths.program);
    // The other fields stay as in our own link to this program, so the arguments alone make it
    // Foreign.
    foreign.arguments = L"--minimized";
    ASSERT_TRUE(system.saveShortcut(paths.shortcut, foreign));
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::Foreign);

    // A file that is no shell link at all, and a folder of that name.
    ASSERT_TRUE(test::writeFile(paths.shortcut, "not a link"));
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::Foreign);
    // A folder cannot be created while a file holds the same name.
    DeleteFileW(paths.shortcut.c_str());
    ASSERT_TRUE(CreateDirectoryW(paths.shortcut.c_str(), nullptr));
    EXPECT_EQ(readAutostartState(paths, system), AutostartState::Foreign);
    RemoveDirectoryW(paths.shortcut.c_str());

    // Unknown paths, and a Startup folder that does not exist.
    EXPECT_EQ(readAutostartState(AutostartPaths{L"", paths.program}, system),
              AutostartState::Unavailable);
    // Nothing exists at the link's path by now, yet an empty program path gives Unavailable rather
    // than Missing.
    EXPECT_EQ(readAutostartState(AutostartPaths{paths.shortcut, L""}, system),
              AutostartState::Unavailable);
    EXPECT_EQ(
        readAutostartState(
            AutostartPaths{folder.file(L"missing\\Zelk Recorder.lnk"), paths.program}, system),
        AutostartState::Missing);
}

TEST_F(Win32AutostartTest, AForeignFileOfThatNameIsNeverOverwritten) {
    ASSERT_TRUE(test::writeFile(paths.shortcut, "somebody's file"));
    AutostartToggle toggle = toggleAutostart(paths, system);
    EXPECT_EQ(toggle.state, AutostartState::Foreign);
    EXPECT_EQ(toggle.message, kAutostartForeignMessage);
    EXPECT_EQ(test::readFile(paths.shortcut), "somebody's file");

    DeleteFileW(paths.shortcut.c_str());
    ShortcutFields foreign = ownShortcutFields(L"C:\\Other\\tool.exe", paths.program);
    foreign.description = L"другая программа";
    ASSERT_TRUE(system.saveShortcut(paths.shortcut, foreign));
    // The link is compared byte for byte, so even rewriting it with equal fields could show up.
    const std::string before = test::readFile(paths.shortcut);
    EXPECT_EQ(toggleAutostart(paths, system).message, kAutostartForeignMessage);
    EXPECT_EQ(test::readFile(paths.shortcut), before);
}

TEST_F(Win32AutostartTest, AFolderThatCannotBeWrittenReportsTheFailure) {
    // The parent folder does not exist, so the state reads Missing and the toggle tries to create
    // the link. The save fails, and the state stays Missing.
    const AutostartPaths nowhere{folder.file(L"missing\\Zelk Recorder.lnk"), paths.program};
    AutostartToggle toggle = toggleAutostart(nowhere, system);
    EXPECT_EQ(toggle.state, AutostartState::Missing);
    EXPECT_EQ(toggle.message, kAutostartFailedMessage);
}

}  // namespace
}  // namespace zelk
