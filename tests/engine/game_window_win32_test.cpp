#include <gtest/gtest.h>

#include <windows.h>

#include "engine/capture/game_window_win32.h"
#include "engine/capture/monitors.h"
#include "tests/engine/pattern_window_win32.h"

namespace zelk {
namespace {

TEST(Win32WindowQueriesTest, FollowsTheForegroundWindowAndItsOwnedDialog) {
    test::PatternWindow game(200, 200, 200, 150);
    ASSERT_TRUE(game.handle());
    SetForegroundWindow(game.handle());
    test::pumpMessages();
    // Windows may refuse a SetForegroundWindow request, so the test skips instead of failing.
    if (GetForegroundWindow() != game.handle()) {
        GTEST_SKIP() << "this desktop does not hand the foreground to a test window";
    }
    Win32WindowQueries windows;
    const DWORD pid = GetCurrentProcessId();
    EXPECT_TRUE(gameWindowInFront(windows, game.handle(), pid));
    EXPECT_FALSE(gameWindowInFront(windows, game.handle(), pid + 4));

    // For a WS_POPUP window the parent argument sets the owner, which is what rootOwner has to
    // find.
    HWND dialog = CreateWindowExW(0, L"STATIC", L"dialog", WS_POPUP | WS_VISIBLE, 220, 220, 50, 50,
                                  game.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(dialog);
    SetForegroundWindow(dialog);
    test::pumpMessages();
    // The dialog may be refused the foreground too; then only its checks are left out.
    if (GetForegroundWindow() == dialog) {
        EXPECT_EQ(windows.rootOwner(dialog), game.handle());
        EXPECT_TRUE(gameWindowInFront(windows, game.handle(), pid));
    }
    DestroyWindow(dialog);

    ShowWindow(game.handle(), SW_MINIMIZE);
    test::pumpMessages();
    EXPECT_FALSE(gameWindowInFront(windows, game.handle(), pid));
}

TEST(Win32MonitorsTest, PrimaryMonitorComesFirst) {
    const std::vector<MonitorInfo> monitors = listMonitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_GT(monitors[0].rect.width(), 0);
    EXPECT_GT(monitors[0].rect.height(), 0);
    EXPECT_FALSE(monitors[0].deviceName.empty());
}

}  // namespace
}  // namespace zelk
