/*
 * Runs the game keys thread against real windows and injected input, to check what the game
 * receives and what the thread reports. One window plays the game and another gets the thread's
 * notification; their procedures count messages in atomics that the tests read. A test starts the
 * thread, waits for its hook, injects keys or clicks, and pumps messages until the results arrive.
 * Where the desktop has no windows or won't give the game the foreground, the tests are skipped.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "input/game_keys_thread_win32.h"
#include "tests/support/test_window_win32.h"

namespace zelk {
namespace {

using test::sendKey;
using test::TestWindow;

// What the stand-in game and the stand-in main window were sent.
std::atomic<int> gameBackslashDowns{0};
std::atomic<int> gameBackslashUps{0};
std::atomic<int> gameMarkerUps{0};
std::atomic<int> notifications{0};

// This key is in no watched slot, so it reaches the game whether or not the exclusive switch is
// on.
constexpr WORD kMarkerKey = 'A';

LRESULT CALLBACK gameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows sends the WM_SYSKEY messages instead of the plain ones when Alt is held or no window
    // has the focus, so both kinds count as the key reaching the game.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam == VK_OEM_5) {
        ++gameBackslashDowns;
    } else if ((message == WM_KEYUP || message == WM_SYSKEYUP) && wParam == VK_OEM_5) {
        ++gameBackslashUps;
    } else if (message == WM_KEYUP && wParam == kMarkerKey) {
        ++gameMarkerUps;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK notifyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageGameKeys) {
        ++notifications;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void sendMiddle(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    SendInput(1, &input, sizeof(input));
}

// Pumps this thread's messages until the condition holds or 10 s pass.
template <typename Condition>
bool pumpUntil(Condition condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) {
        test::pumpTestMessages();
        Sleep(10);
    }
    // The condition runs once more after the loop, even if it has already held. Conditions that
    // take events must therefore collect them in a variable outside, as the tests do with their
    // bits.
    return condition();
}

void pumpFor(int milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    // The signed difference keeps working when the tick count wraps to 0: with an end of 0x10 and
    // a current count of 0xFFFFFFF0, it is 32 ms to go.
    while (static_cast<int>(end - GetTickCount()) > 0) {
        test::pumpTestMessages();
        Sleep(5);
    }
}

class GameKeysThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are globals and outlive the fixture, so counts from the previous test have
        // to be cleared here.
        gameBackslashDowns = 0;
        gameBackslashUps = 0;
        gameMarkerUps = 0;
        notifications = 0;
        if (!game.handle() || !notify.handle()) {
            GTEST_SKIP() << "no windows on this desktop";
        }
        if (!game.bringToFront()) {
            GTEST_SKIP() << "this desktop does not hand the foreground to a test window";
        }
        SetFocus(game.handle());
    }

    bool startKeys(bool exclusive, bool doubleWheel = false) {
        GameKeysConfig config;
        config.codes = {VK_OEM_5, 0, 0, 0};
        config.target = game.handle();
        config.notify = notify.handle();
        config.exclusive = exclusive;
        config.doubleWheel = doubleWheel;
        if (!keys.start(config)) {
            return false;
        }
        // The hook is installed by the thread after it has started. Keys sent before that would
        // pass it by, so a test may inject input only once this returns true.
        return pumpUntil([&] { return keys.hookInstalled(); });
    }

    // Presses backslash, then a marker key: once the game has the marker's
    // release, it would also have had anything of the backslash let through.
    void pressBackslashThenMarker() {
        sendKey(VK_OEM_5, 0x2B, true);
        sendKey(VK_OEM_5, 0x2B, false);
        sendKey(kMarkerKey, 0x1E, true);
        sendKey(kMarkerKey, 0x1E, false);
        // The count is reset only in SetUp, so this helper works once per test; a second call
        // would raise it to 2 and wait in vain.
        ASSERT_TRUE(pumpUntil([] { return gameMarkerUps.load() == 1; }));
    }

    TestWindow game{L"ZelkTestKeyGame", L"Silver Palace", {100, 100, 500, 400}, WS_POPUP, 0,
                    gameProcedure};
    TestWindow notify{L"ZelkTestNotify", L"Зелк",          {0, 0, 10, 10},
                      WS_POPUP,          WS_EX_TOOLWINDOW, notifyProcedure};
    // Declared after the windows so that it is destroyed before them, while the handles in its
    // configuration are still valid.
    GameKeysThread keys;
};

TEST_F(GameKeysThreadTest, AnExclusiveKeyNeverReachesTheGame) {
    ASSERT_TRUE(startKeys(true));
    pressBackslashThenMarker();
    EXPECT_EQ(gameBackslashDowns.load(), 0);
    EXPECT_EQ(gameBackslashUps.load(), 0);
    std::uint32_t bits = 0;
    EXPECT_TRUE(pumpUntil([&] {
        bits |= keys.takeEvents();
        return (bits & 1u) != 0;
    }));
    EXPECT_EQ(bits, 1u);
    EXPECT_EQ(notifications.load(), 1);
    // The queue keeps the press and the release in order, each with its swallowed mark, while the
    // bits report the press alone.
    const std::vector<QueuedKeyEvent> events = keys.drainKeyEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].down && events[0].swallowed);
    EXPECT_TRUE(!events[1].down && events[1].swallowed);
}

TEST_F(GameKeysThreadTest, WithoutExclusiveTheGameGetsTheKeyAndThePressIsReportedOnce) {
    ASSERT_TRUE(startKeys(false));
    pressBackslashThenMarker();
    EXPECT_EQ(gameBackslashDowns.load(), 1);
    EXPECT_EQ(gameBackslashUps.load(), 1);
    std::uint32_t bits = 0;
    EXPECT_TRUE(pumpUntil([&] {
        bits |= keys.takeEvents();
        return (bits & 1u) != 0;
    }));
    // Polling must not report the same press again.
    pumpFor(100);
    EXPECT_EQ(keys.takeEvents(), 0u);
    EXPECT_EQ(notifications.load(), 1);
}

TEST_F(GameKeysThreadTest, NothingIsReportedWhileAnotherWindowIsInFront) {
    ASSERT_TRUE(startKeys(true));
    TestWindow other(L"ZelkTestEditor", L"notes.txt", {600, 100, 800, 300});
    if (!other.bringToFront()) {
        GTEST_SKIP() << "the foreground did not move";
    }
    sendKey(VK_OEM_5, 0x2B, true);
    sendKey(VK_OEM_5, 0x2B, false);
    pumpFor(100);
    EXPECT_EQ(keys.takeEvents(), 0u);
    const std::vector<QueuedKeyEvent> events = keys.drainKeyEvents();
    // The queue may hold events or be empty; what matters is that none was kept from the window in
    // front.
    for (const QueuedKeyEvent& event : events) {
        EXPECT_FALSE(event.swallowed);
    }
}

TEST_F(GameKeysThreadTest, TwoQuickWheelClicksToggleAndSlowOnesDoNot) {
    // Clicks elsewhere would hand the foreground to another window.
    SetCursorPos(300, 250);
    // A trial press before the thread starts, so it can't count as one of the clicks under test.
    // It shows whether injected buttons show up in the key state at all.
    sendMiddle(true);
    pumpFor(30);
    const bool middleSeen = (GetAsyncKeyState(VK_MBUTTON) & 0x8000) != 0;

    sendMiddle(false);
    pumpFor(30);
    if (!middleSeen) {
        GTEST_SKIP() << "injected middle-button presses do not reach the key state here";
    }
    ASSERT_TRUE(startKeys(false, true));
    auto click = [] {
        sendMiddle(true);
        pumpFor(60);  // held across two polls of the thread
        sendMiddle(false);
        pumpFor(60);
    };
    click();
    click();
    std::uint32_t bits = 0;
    EXPECT_TRUE(pumpUntil([&] {
        bits |= keys.takeEvents();
        return (bits & kDoubleWheelBit) != 0;
    }));

    // This click may follow the pair closely, so it also checks that a pair already reported isn't
    // used again. The next one comes more than 800 ms later, too late to make a double.
    click();
    pumpFor(800);
    click();
    pumpFor(200);
    EXPECT_EQ(keys.takeEvents() & kDoubleWheelBit, 0u);
    EXPECT_EQ(GetForegroundWindow(), game.handle());
}

TEST_F(GameKeysThreadTest, StopsAndStartsAgain) {
    ASSERT_TRUE(startKeys(true));
    keys.stop();
    EXPECT_FALSE(keys.running());
    pressBackslashThenMarker();
    // With the thread stopped, the backslash reaches the game although the switch was exclusive.
    EXPECT_EQ(gameBackslashDowns.load(), 1);
    ASSERT_TRUE(startKeys(true));
    EXPECT_TRUE(keys.running());
}

}  // namespace
}  // namespace zelk
