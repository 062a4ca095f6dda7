#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "input/game_menu_labels.h"
#include "input/game_window_facts_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/test_window_win32.h"

namespace zelk {
namespace {

using test::TestWindow;
using test::ZelkProcess;

// Where the test's game window lies.
RECT gameRect() {
    return RECT{80, 60, 880, 660};
}

// The test's windows live on this thread, so every wait pumps their messages.
bool waitPumping(const std::function<bool()>& condition, DWORD milliseconds) {
    return test::waitUntil(
        [&] {
            test::pumpTestMessages();
            return condition();
        },
        milliseconds);
}

// Counts the backslash key's messages that reach the game.
std::atomic<int> backslashDowns{0};
std::atomic<int> backslashUps{0};

LRESULT CALLBACK countingGameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam == VK_OEM_5 && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        ++backslashDowns;
    } else if (wParam == VK_OEM_5 && (message == WM_KEYUP || message == WM_SYSKEYUP)) {
        ++backslashUps;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void pressBackslash() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_OEM_5;
    keys[0].ki.wScan = keys[1].ki.wScan = 0x2B;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

class GamesExe : public ZelkExe {
protected:
    // Opens the game menu and picks the entry of `game`, as a user would with
    // the arrow keys: two hint lines, a separator, then the windows.
    bool chooseFromGameMenu(const ZelkProcess& zelk, HWND window, HWND game) {
        test::clickButton(window, PanelButton::Game);
        HWND menu = nullptr;
        if (!waitPumping([&] { return (menu = test::findPopupMenu(zelk.id())) != nullptr; },
                         kLimit)) {
            ADD_FAILURE() << "the game menu did not open";
            return false;
        }
        const std::vector<GameMenuEntry> entries =
            gameMenuEntries(enumerateMenuWindows(zelk.id()), zelk.id());
        const auto found =
            std::find_if(entries.begin(), entries.end(),
                         [game](const GameMenuEntry& e) { return e.window == game; });
        if (found == entries.end()) {
            ADD_FAILURE() << "the game window is not offered";
            return false;
        }
        EXPECT_EQ(found->label, L"Silver Palace");
        const int downs = 3 + static_cast<int>(found - entries.begin());
        for (int i = 0; i < downs; ++i) {
            PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
        }
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    }

    // Answers the question of the game menu.
    bool answerQuestion(const ZelkProcess& zelk, int answer) {
        HWND box = nullptr;
        const bool asked = waitPumping(
            [&] {
                box = test::findMessageBox(zelk.id());
                return box && test::messageBoxText(box).rfind(
                                  L"Записывать при каждом возврате в выбранную игру?", 0) == 0;
            },
            kLimit);
        if (!asked) {
            ADD_FAILURE() << "no question after the menu";
            return false;
        }
        PostMessageW(box, WM_COMMAND, answer, 0);
        return true;
    }

    bool toggleWithBackslash(bool exclusive);

    // The main window once it has shown and taken the front, so that it does
    // not take the front from the game later.
    HWND waitForShownWindow() {
        HWND window = waitForWindow();
        waitPumping([window] { return window && GetForegroundWindow() == window; }, 5000);
        return window;
    }

    // The controller's tick starts the in-game key thread within 100 ms of
    // the game coming to the front; nothing outside the program shows it, so
    // the test gives it a second.
    static void waitForKeyThread() {
        waitPumping([] { return false; }, 1000);
    }

    static void middleClick() {
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_MIDDLEUP;
        SendInput(1, &clicks[0], sizeof(INPUT));
        waitPumping([] { return false; }, 80);
        SendInput(1, &clicks[1], sizeof(INPUT));
    }

    bool waitForTitlePumping(HWND window, const std::function<bool(const std::wstring&)>& wanted) {
        return waitPumping([&] { return wanted(test::windowText(window)); }, kLimit);
    }
};

TEST_F(GamesExe, AChosenGameIsRecordedAtEachReturnInAutomaticMode) {
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    TestWindow game(L"ZelkTestGame", L"Silver Palace", gameRect(), WS_POPUP | WS_VISIBLE);
    TestWindow other(L"ZelkTestOther", L"Блокнот", RECT{200, 200, 600, 500},
                     WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(game.handle() && other.handle());

    ASSERT_TRUE(chooseFromGameMenu(zelk, window, game.handle()));
    ASSERT_TRUE(answerQuestion(zelk, IDYES));
    // The program brings the game to the front itself.
    if (!waitPumping([&] { return GetForegroundWindow() == game.handle(); }, 5000)) {
        game.bringToFront();
    }
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));

    // Leaving the game ends the recording with its file saved.
    ASSERT_TRUE(other.bringToFront());
    ASSERT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    ASSERT_TRUE(waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit));
    expectPlayableAvi(dayFolderFiles()[0], L"-first");

    // Returning records a new file.
    ASSERT_TRUE(game.bringToFront());
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    std::vector<std::wstring> files = dayFolderFiles();
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    expectPlayableAvi(files[0], L"-first");
    expectPlayableAvi(files[1], L"-second");
}

TEST_F(GamesExe, AOneShotWaitRecordsTheGameOnce) {
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    TestWindow game(L"ZelkTestGame", L"Silver Palace", gameRect(), WS_POPUP | WS_VISIBLE);
    TestWindow other(L"ZelkTestOther", L"Блокнот", RECT{200, 200, 600, 500},
                     WS_OVERLAPPEDWINDOW | WS_VISIBLE);

    ASSERT_TRUE(chooseFromGameMenu(zelk, window, game.handle()));
    ASSERT_TRUE(answerQuestion(zelk, IDNO));
    if (!waitPumping([&] { return GetForegroundWindow() == game.handle(); }, 5000)) {
        game.bringToFront();
    }
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));
    ASSERT_TRUE(other.bringToFront());
    ASSERT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) { return t == kAppTitle; }));
    ASSERT_TRUE(waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit));

    // Without the automatic mode a return to the game records nothing: the
    // controller's tick (100 ms) would have started it well within this time.
    ASSERT_TRUE(game.bringToFront());
    EXPECT_FALSE(waitPumping([&] { return test::windowText(window) != kAppTitle; }, 1500))
        << toUtf8(test::windowText(window));
    expectPlayableAvi(dayFolderFiles()[0], L"");
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
    EXPECT_EQ(dayFolderFiles().size(), 1u);
}

TEST_F(GamesExe, TheGameButtonAppearsOverTheGameAndRecordsItOnAClick) {
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    TestWindow game(L"ZelkTestGame", L"Silver Palace", gameRect(), WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(game.bringToFront());
    HWND button = nullptr;
    ASSERT_TRUE(waitPumping(
        [&] {
            button = FindWindowW(L"ZelkGameButton", nullptr);
            return button && IsWindowVisible(button);
        },
        kLimit));
    EXPECT_EQ(test::windowText(button), L"Зелк — Кнопка поверх игры");
    // 34 units square, 16 units in from the top right corner of the game.
    HDC screen = GetDC(nullptr);
    const double scale = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
    ReleaseDC(nullptr, screen);
    const int size = static_cast<int>(std::lround(34 * 100 * scale)) / 100;
    const int margin = static_cast<int>(std::lround(16 * scale));
    RECT place{};
    GetWindowRect(button, &place);
    EXPECT_EQ(place.right - place.left, size);
    EXPECT_EQ(place.bottom - place.top, size);
    EXPECT_EQ(place.right, gameRect().right - margin);
    EXPECT_EQ(place.top, gameRect().top + margin);

    // The clicks go to the button as its mouse messages: under Wine the
    // pointer of SendInput lags behind SetCursorPos on a loaded machine, and
    // a click could land beside the button or as a leave between down and up.
    const LPARAM centre = MAKELPARAM(size / 2, size / 2);
    // A right click moves it to the other top corner, and back.
    for (const LONG left : {gameRect().left + margin, gameRect().right - margin - size}) {
        PostMessageW(button, WM_RBUTTONDOWN, MK_RBUTTON, centre);
        PostMessageW(button, WM_RBUTTONUP, 0, centre);
        EXPECT_TRUE(waitPumping(
            [&] {
                GetWindowRect(button, &place);
                return place.left == left;
            },
            kLimit))
            << place.left;
        EXPECT_EQ(place.top, gameRect().top + margin);
    }

    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(button, WM_LBUTTONUP, 0, centre);
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));
    EXPECT_EQ(GetForegroundWindow(), game.handle()) << "the button takes no activation";
    EXPECT_FALSE(IsWindowVisible(button)) << "the indicator takes over while recording";
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) { return t == kAppTitle; }));
    ASSERT_TRUE(waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit));
    expectPlayableAvi(dayFolderFiles()[0], L"");
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
}

TEST_F(GamesExe, AGameThatClosesDuringItsRecordingLeavesTheFileSaved) {
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    auto game = std::make_unique<TestWindow>(L"ZelkTestGame", L"Silver Palace", gameRect(),
                                             WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(chooseFromGameMenu(zelk, window, game->handle()));
    ASSERT_TRUE(answerQuestion(zelk, IDYES));
    if (!waitPumping([&] { return GetForegroundWindow() == game->handle(); }, 5000)) {
        game->bringToFront();
    }
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));
    game.reset();
    ASSERT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    ASSERT_TRUE(waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit));
    expectPlayableAvi(dayFolderFiles()[0], L"");
    // The automatic mode ended with the game: no new recording follows.
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
    EXPECT_EQ(dayFolderFiles().size(), 1u);
}

// A game window on a thread of its own that stops pumping on request.
class HangingGame {
public:
    HangingGame() {
        thread_ = std::thread([this] {
            TestWindow game(L"ZelkTestHangingGame", L"Silver Palace", gameRect(),
                            WS_POPUP | WS_VISIBLE);
            window_ = game.handle();
            while (!quit_) {
                if (hang_) {
                    WaitForSingleObject(resume_.get(), INFINITE);
                    hang_ = false;
                }
                test::pumpTestMessages();
                Sleep(5);
            }
        });
        test::waitUntil([this] { return window_.load() != nullptr; }, kLimit);
    }
    ~HangingGame() {
        quit_ = true;
        SetEvent(resume_.get());
        thread_.join();
    }
    HWND window() const { return window_; }
    void hang() { hang_ = true; }

private:
    UniqueHandle resume_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> hang_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

TEST_F(GamesExe, AHungGameNeverHangsTheProgram) {
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    HangingGame game;
    ASSERT_TRUE(game.window());
    ASSERT_TRUE(chooseFromGameMenu(zelk, window, game.window()));
    game.hang();
    ASSERT_TRUE(answerQuestion(zelk, IDYES));
    // The program keeps answering while it waits for (and tries to bring up)
    // the game that no longer pumps its messages.
    const ULONGLONG end = GetTickCount64() + 2000;
    while (GetTickCount64() < end) {
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &result), 0)
            << "Zelk.exe stopped answering";
        Sleep(100);
    }
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Presses the backslash key (Start and Stop) twice while a game is in
// front. The test holds that key as its own hotkey while the program starts,
// so the program's registration fails and only its in-game hook can see the
// key; the test then lets the key go, so that nothing else takes it from the
// game either. True when the presses recorded one file.
bool GamesExe::toggleWithBackslash(bool exclusive) {
    RegistryStore(kRegistryKey).writeDword(L"ExclusiveGameKey", exclusive ? 1 : 0);
    backslashDowns = backslashUps = 0;
    const bool held = RegisterHotKey(nullptr, 1, MOD_NOREPEAT, VK_OEM_5) != 0;
    EXPECT_TRUE(held);
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    if (held) {
        UnregisterHotKey(nullptr, 1);
    }
    EXPECT_TRUE(window);
    TestWindow game(L"ZelkTestCountingGame", L"Silver Palace", gameRect(), WS_POPUP | WS_VISIBLE, 0,
                    countingGameProc);
    EXPECT_TRUE(game.bringToFront());
    waitForKeyThread();

    pressBackslash();
    const bool started = waitPumping([&] { return twoSeconds(test::windowText(window)); },
                                     exclusive ? kLimit : 3000);
    {
        HWND f = GetForegroundWindow();
        wchar_t cls[64] = {};
        GetClassNameW(f, cls, 64);
        EXPECT_EQ(f, game.handle()) << toUtf8(cls) << " " << toUtf8(test::windowText(f)) << " | "
                                    << toUtf8(test::windowText(window));
    }
    bool saved = false;
    if (started) {
        pressBackslash();
        EXPECT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) {
            return t == kAppTitle;
        })) << toUtf8(test::windowText(window));
        saved = waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit);
        if (saved) {
            expectPlayableAvi(dayFolderFiles()[0], L"");
        }
    } else {
        pressBackslash();
    }
    waitPumping([] { return backslashUps.load() >= 2; }, exclusive ? 500 : kLimit);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
    return saved;
}

TEST_F(GamesExe, TheExclusiveKeyTogglesRecordingUnseenByTheGame) {
    EXPECT_TRUE(toggleWithBackslash(true));
    EXPECT_EQ(backslashDowns.load(), 0);
    EXPECT_EQ(backslashUps.load(), 0);
}

// The same presses reach the game when the key is not exclusive (and not
// registered, so not watched at all): the counting above sees real keys.
TEST_F(GamesExe, WithoutTheExclusiveKeyTheGameSeesThePresses) {
    EXPECT_FALSE(toggleWithBackslash(false));
    EXPECT_EQ(backslashDowns.load(), 2);
    EXPECT_EQ(backslashUps.load(), 2);
}

TEST_F(GamesExe, ADoubleWheelClickTogglesRecordingInAGame) {
    RegistryStore(kRegistryKey).writeDword(L"DoubleWheel", 1);
    ZelkProcess zelk;
    HWND window = waitForShownWindow();
    ASSERT_TRUE(window);
    TestWindow game(L"ZelkTestGame", L"Silver Palace", gameRect(), WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(game.bringToFront());
    // An injected middle click activates the window under the cursor.
    SetCursorPos(400, 300);
    waitForKeyThread();

    // Two clicks 900 ms apart are no double click.
    middleClick();
    waitPumping([] { return false; }, 900);
    middleClick();
    waitPumping([] { return false; }, 1500);
    EXPECT_FALSE(isStatistics(test::windowText(window)));
    EXPECT_TRUE(dayFolderFiles().empty());

    // Wait out the pair's window, then click twice quickly.
    waitPumping([] { return false; }, 600);
    middleClick();
    waitPumping([] { return false; }, 100);
    middleClick();
    ASSERT_TRUE(waitForTitlePumping(window, twoSeconds)) << toUtf8(test::windowText(window));
    middleClick();
    waitPumping([] { return false; }, 100);
    middleClick();
    ASSERT_TRUE(waitForTitlePumping(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    ASSERT_TRUE(waitPumping([&] { return dayFolderFiles().size() == 1u; }, kLimit));
    expectPlayableAvi(dayFolderFiles()[0], L"");
    test::clickButton(window, PanelButton::Exit);
    EXPECT_TRUE(waitPumping([&] { return !zelk.running(); }, kLimit));
}

}  // namespace
}  // namespace zelk
