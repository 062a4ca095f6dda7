#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/run_process.h"
#include "ui/settings_menu_model.h"

// The settings menu of the real Zelk.exe, driven as a user would: the
// "Настройки" button, the arrow keys and Enter (SendInput) in the popup
// menu, the file dialog's name box; each
// choice is in the registry at once and holds after a restart.
namespace zelk {
namespace {

// Keys from the top of the menu (the first Down selects the first entry;
// separators are skipped).
const std::vector<WPARAM> kEco = {VK_DOWN};
const std::vector<WPARAM> kAdaptive = {VK_DOWN, VK_DOWN};
const std::vector<WPARAM> kSmallIndicator = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT};
const std::vector<WPARAM> kTransparency25 = {VK_DOWN, VK_DOWN,  VK_DOWN, VK_RIGHT,
                                             VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN};
// 12, 13, the indicator, 1, 14, 8, 2, 11, 10, 9, 3, 4, 5, then 6.
const std::vector<WPARAM> kMask(14, VK_DOWN);
const std::vector<WPARAM> kNvenc(12, VK_DOWN);

std::optional<std::uint32_t> stored(const wchar_t* name) {
    RegistryStore store(kRegistryKey);
    return store.readDword(name);
}

class SettingsMenuExe : public ZelkExe {
protected:
    // Opens the menu with the "Настройки" button and chooses an entry.
    bool choose(const ZelkProcess& zelk, HWND window, const std::vector<WPARAM>& keys,
                const wchar_t* picture = nullptr) {
        openMenu(window);
        HWND menu = nullptr;
        if (!test::waitUntil([&] { return (menu = test::findPopupMenu(zelk.id())) != nullptr; },
                             kLimit)) {
            ADD_FAILURE() << "the settings menu did not open";
            return false;
        }
        if (picture) {
            test::keepPicture(menu, picture);
        }
        std::vector<INPUT> presses;
        for (WPARAM key : keys) {
            addKey(presses, static_cast<WORD>(key));
        }
        addKey(presses, VK_RETURN);
        SendInput(static_cast<UINT>(presses.size()), presses.data(), sizeof(INPUT));
        return true;
    }

    static void addKey(std::vector<INPUT>& presses, WORD key) {
        INPUT press{};
        press.type = INPUT_KEYBOARD;
        press.ki.wVk = key;
        presses.push_back(press);
        press.ki.dwFlags = KEYEVENTF_KEYUP;
        presses.push_back(press);
    }

    // The pointer goes out of the way first: an entry under it would be
    // selected before the first key.
    static void openMenu(HWND window) {
        SetCursorPos(0, 0);
        SetForegroundWindow(window);
        test::waitUntil([window] { return GetForegroundWindow() == window; }, 5000);
        test::clickButton(window, PanelButton::Settings);
    }

    bool waitStored(const wchar_t* name, std::uint32_t value) {
        return test::waitUntil([&] { return stored(name) == value; }, 10'000);
    }

    // The menu has closed and no message box is open.
    bool menuClosed(const ZelkProcess& zelk) {
        return test::waitUntil(
            [&] {
                return test::findPopupMenu(zelk.id()) == nullptr &&
                       test::findMessageBox(zelk.id()) == nullptr;
            },
            kLimit);
    }

    static HWND fileNameBox(HWND dialog) {
        HWND edit = nullptr;
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM found) -> BOOL {
                wchar_t name[16] = {};
                GetClassNameW(child, name, 16);
                if (_wcsicmp(name, L"Edit") == 0 && IsWindowVisible(child)) {
                    *reinterpret_cast<HWND*>(found) = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&edit));
        return edit;
    }

    // The open-file dialog: a dialog of the program that is no message box.
    HWND waitForFileDialog(const ZelkProcess& zelk) {
        HWND dialog = nullptr;
        test::waitUntil(
            [&] {
                dialog = test::findMessageBox(zelk.id());
                return dialog && test::windowText(dialog) != kAppTitle;
            },
            kLimit);
        return dialog && test::windowText(dialog) != kAppTitle ? dialog : nullptr;
    }

    // Answers the open-file dialog of the program with a path, as typed into
    // its file name box.
    bool answerFileDialog(const ZelkProcess& zelk, const std::wstring& path) {
        HWND dialog = waitForFileDialog(zelk);
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return false;
        }
        // The dialog may still be setting itself up (and clearing the box):
        // the name is typed again until the dialog takes it and closes.
        ULONGLONG lastOk = 0;
        const bool closed = test::waitUntil(
            [&] {
                if (!IsWindow(dialog)) {
                    return true;
                }
                HWND edit = fileNameBox(dialog);
                if (!edit) {
                    return false;
                }
                // WM_GETTEXT, not GetWindowTextW: that one reads no
                // control of another process.
                wchar_t typed[512] = {};
                SendMessageW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(typed));
                if (path != typed) {
                    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
                } else if (GetTickCount64() - lastOk > 500) {
                    lastOk = GetTickCount64();
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                }
                return false;
            },
            kLimit);
        if (!closed) {
            ADD_FAILURE() << "the file dialog did not take the name";
            return false;
        }
        return true;
    }

    // Chooses the NVENC entry and answers its question with OK.
    bool chooseNvenc(const ZelkProcess& zelk, HWND window) {
        if (!choose(zelk, window, kNvenc)) {
            return false;
        }
        HWND box = nullptr;
        if (!test::waitUntil(
                [&] {
                    box = test::findMessageBox(zelk.id(), kAppTitle);
                    return box && test::messageBoxText(box) == kQuestionNvenc;
                },
                kLimit)) {
            ADD_FAILURE() << "no NVENC question";
            return false;
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    }

    // The test program as ffmpeg.exe (or another name) in a folder of its
    // own that tells it how to behave.
    std::wstring fakeFfmpeg(const std::wstring& behaviour, const std::wstring& name) {
        const std::wstring dir = tools.file(behaviour);
        CreateDirectoryW(dir.c_str(), nullptr);
        const std::wstring exe = dir + L"\\" + name;
        EXPECT_TRUE(CopyFileW(test::builtProgram(L"zelk_fake_ffmpeg").c_str(), exe.c_str(), FALSE));
        EXPECT_TRUE(test::writeFile(dir + L"\\nvenc-test.txt",
                                    std::string(behaviour.begin(), behaviour.end())));
        return exe;
    }
    bool ran(const std::wstring& exe) {
        return test::fileExists(exe.substr(0, exe.find_last_of(L'\\')) + L"\\nvenc-report.txt");
    }

    test::TempFolder tools;

    void exitAndWait(ZelkProcess& zelk, HWND window) {
        test::clickButton(window, PanelButton::Exit);
        ASSERT_EQ(zelk.waitExit(kLimit), 0);
    }
};

TEST_F(SettingsMenuExe, ChoicesAreStoredAtOnceAndHoldAfterARestart) {
    {
        ZelkProcess zelk;
        HWND window = waitForWindow();
        ASSERT_NE(window, nullptr);

        ASSERT_TRUE(choose(zelk, window, kEco, L"settings-menu"));
        EXPECT_TRUE(waitStored(L"Eco", 1));
        EXPECT_TRUE(menuClosed(zelk));

        ASSERT_TRUE(choose(zelk, window, kAdaptive));
        EXPECT_TRUE(waitStored(L"Adaptive", 0));

        ASSERT_TRUE(choose(zelk, window, kSmallIndicator));
        EXPECT_TRUE(waitStored(L"IslandScale", 80));

        ASSERT_TRUE(choose(zelk, window, kTransparency25));
        EXPECT_TRUE(waitStored(L"IslandAlpha", 75));

        // Mask on asks first.
        ASSERT_TRUE(choose(zelk, window, kMask));
        HWND box = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
        EXPECT_EQ(test::messageBoxText(box), kQuestionMask);
        EXPECT_FALSE(stored(L"Mask")) << "nothing is stored before the answer";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(waitStored(L"Mask", 1));
        EXPECT_TRUE(menuClosed(zelk));
        exitAndWait(zelk, window);
    }
    EXPECT_EQ(stored(L"IslandScale"), 80u);
    EXPECT_EQ(stored(L"IslandAlpha"), 75u);

    // After the restart each entry starts from the stored value: Eco and
    // Adaptive flip back, and Mask, on now, goes off without a question.
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(choose(zelk, window, kEco));
    EXPECT_TRUE(waitStored(L"Eco", 0));
    ASSERT_TRUE(choose(zelk, window, kAdaptive));
    EXPECT_TRUE(waitStored(L"Adaptive", 1));
    ASSERT_TRUE(choose(zelk, window, kMask));
    EXPECT_TRUE(waitStored(L"Mask", 0));
    EXPECT_TRUE(menuClosed(zelk)) << "turning Mask off asks nothing";
    EXPECT_EQ(stored(L"IslandScale"), 80u);
    exitAndWait(zelk, window);
}

TEST_F(SettingsMenuExe, DismissedMenuChangesNothing) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    openMenu(window);
    ASSERT_TRUE(test::waitUntil([&] { return test::findPopupMenu(zelk.id()) != nullptr; }, kLimit));
    std::vector<INPUT> escape;
    addKey(escape, VK_ESCAPE);
    SendInput(static_cast<UINT>(escape.size()), escape.data(), sizeof(INPUT));
    EXPECT_TRUE(menuClosed(zelk));
    EXPECT_FALSE(stored(L"Eco"));
    EXPECT_FALSE(stored(L"Adaptive"));
    // The window takes commands again: the menu is not left open.
    EXPECT_TRUE(choose(zelk, window, kEco));
    EXPECT_TRUE(waitStored(L"Eco", 1));
    exitAndWait(zelk, window);
}

TEST_F(SettingsMenuExe, NvencIsOnOnlyAfterTheChosenFfmpegPassesItsTest) {
    const std::wstring failing = fakeFfmpeg(L"fail", L"ffmpeg.exe");
    const std::wstring misnamed = fakeFfmpeg(L"pass-misnamed", L"ffmpeg-6.exe");
    const std::wstring passing = fakeFfmpeg(L"pass", L"FFmpeg.EXE");
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);

    // An ffmpeg that cannot encode the test frame: the warning.
    ASSERT_TRUE(chooseNvenc(zelk, window));
    ASSERT_TRUE(answerFileDialog(zelk, failing));
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            box = test::findMessageBox(zelk.id(), kAppTitle);
            return box && test::messageBoxText(box) == kMessageNvencFailed;
        },
        kLimit));
    EXPECT_TRUE(ran(failing));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(menuClosed(zelk));

    // A file of another name is not even started, and nothing is shown.
    ASSERT_TRUE(chooseNvenc(zelk, window));
    ASSERT_TRUE(answerFileDialog(zelk, misnamed));
    HWND shown = nullptr;
    EXPECT_FALSE(
        test::waitUntil([&] { return (shown = test::findMessageBox(zelk.id())) != nullptr; }, 2000))
        << toUtf8(test::windowText(shown));
    EXPECT_FALSE(ran(misnamed));

    // One that passes turns NVENC on in memory: Hardware is not stored, and
    // the entry chosen again turns it off without a question.
    ASSERT_TRUE(chooseNvenc(zelk, window));
    ASSERT_TRUE(answerFileDialog(zelk, passing));
    EXPECT_TRUE(test::waitUntil([&] { return ran(passing); }, kLimit));
    EXPECT_TRUE(menuClosed(zelk));
    EXPECT_FALSE(test::waitUntil([&] { return test::findMessageBox(zelk.id()) != nullptr; }, 1000))
        << "a passed test shows nothing";
    EXPECT_FALSE(stored(L"Hardware"));
    ASSERT_TRUE(choose(zelk, window, kNvenc));
    EXPECT_FALSE(test::waitUntil([&] { return test::findMessageBox(zelk.id()) != nullptr; }, 2000))
        << "turning NVENC off asks nothing";
    // Off now: the next choice asks again.
    ASSERT_TRUE(chooseNvenc(zelk, window));
    HWND dialog = waitForFileDialog(zelk);
    ASSERT_NE(dialog, nullptr);
    // Cancelled (again until the dialog, perhaps still setting itself up,
    // has gone): nothing more is shown.
    ULONGLONG lastCancel = 0;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            if (GetTickCount64() - lastCancel > 500) {
                lastCancel = GetTickCount64();
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            }
            return !IsWindow(dialog);
        },
        kLimit));
    EXPECT_TRUE(menuClosed(zelk));
    exitAndWait(zelk, window);
}

}  // namespace
}  // namespace zelk
