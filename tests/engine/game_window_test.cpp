#include <gtest/gtest.h>

#include <map>

#include "engine/capture/game_window.h"

namespace zelk {
namespace {

// The number only serves as an identity: handles are compared and used as map keys here, with no
// window behind them.
WindowHandle window(std::uintptr_t id) {
    return reinterpret_cast<WindowHandle>(id);
}
MonitorHandle monitor(std::uintptr_t id) {
    return reinterpret_cast<MonitorHandle>(id);
}

struct FakeWindow {
    std::uint32_t pid = 0;
    bool minimized = false;
    bool visible = true;
    WindowHandle owner = nullptr;  // root owner; null = itself
    MonitorHandle monitor = nullptr;
};

class FakeWindows final : public WindowQueries {
public:
    WindowHandle foreground = nullptr;
    std::map<WindowHandle, FakeWindow> windows;

    WindowHandle foregroundWindow() override { return foreground; }
    std::uint32_t processId(WindowHandle w) override { return find(w).pid; }
    bool minimized(WindowHandle w) override { return find(w).minimized; }
    bool visible(WindowHandle w) override { return find(w).visible; }
    WindowHandle rootOwner(WindowHandle w) override {
        // find returns a copy; binding it to this reference keeps the copy alive until the
        // function returns.
        const FakeWindow& found = find(w);
        // Goes up one step only, so a case must set owner to the root owner itself, not to an
        // owned window in between.
        return found.owner ? found.owner : w;
    }
    MonitorHandle monitorOf(WindowHandle w) override { return find(w).monitor; }

private:
    FakeWindow find(WindowHandle w) {
        auto it = windows.find(w);
        // An unknown handle reads as an invisible window of process 0 on no monitor. Using find
        // instead of operator[] keeps such a query from adding an entry.
        return it == windows.end() ? FakeWindow{0, false, false} : it->second;
    }
};

constexpr std::uint32_t kPid = 4242;
const WindowHandle kGame = window(0x10);
const WindowHandle kDialog = window(0x20);
const WindowHandle kOther = window(0x30);

struct FrontCase {
    const char* name;
    void (*arrange)(FakeWindows&);
    std::uint32_t pid;
    bool expected;
};

class GameInFrontTest : public ::testing::TestWithParam<FrontCase> {};

TEST_P(GameInFrontTest, Decides) {
    FakeWindows windows;
    // The base arrangement gives true for kPid: all three windows are visible on monitor 1, and
    // the dialog shares the game's process and has the game as owner.
    windows.foreground = kGame;
    windows.windows[kGame] = {kPid, false, true, nullptr, monitor(1)};
    windows.windows[kDialog] = {kPid, false, true, kGame, monitor(1)};
    windows.windows[kOther] = {999, false, true, nullptr, monitor(1)};
    GetParam().arrange(windows);
    EXPECT_EQ(gameWindowInFront(windows, kGame, GetParam().pid), GetParam().expected)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameInFrontTest,
    ::testing::Values(FrontCase{"game in front", [](FakeWindows&) {}, kPid, true},
                      FrontCase{"no foreground window",
                                [](FakeWindows& w) { w.foreground = nullptr; }, kPid, false},
                      FrontCase{"no game process id", [](FakeWindows&) {}, 0, false},
                      FrontCase{"game minimised",
                                [](FakeWindows& w) { w.windows[kGame].minimized = true; }, kPid,
                                false},
                      FrontCase{"game hidden",
                                [](FakeWindows& w) { w.windows[kGame].visible = false; }, kPid,
                                false},
                      FrontCase{"game window now belongs to another process",
                                [](FakeWindows& w) { w.windows[kGame].pid = 7; }, kPid, false},
                      FrontCase{"another program in front",
                                [](FakeWindows& w) { w.foreground = kOther; }, kPid, false},
                      FrontCase{"game's own dialog on the same monitor",
                                [](FakeWindows& w) { w.foreground = kDialog; }, kPid, true},
                      FrontCase{"game's own dialog on another monitor",
                                [](FakeWindows& w) {
                                    // Owner and process still match, so the monitor alone, 2
                                    // against 1, turns the answer to false.
                                    w.foreground = kDialog;
                                    w.windows[kDialog].monitor = monitor(2);
                                },
                                kPid, false},
                      FrontCase{"game's dialog when the game lies on no monitor",
                                [](FakeWindows& w) {
                                    w.foreground = kDialog;
                                    // Both monitors are null and thus equal, yet that must not
                                    // count as sharing a monitor.
                                    w.windows[kGame].monitor = nullptr;
                                    w.windows[kDialog].monitor = nullptr;
                                },
                                kPid, false},
                      FrontCase{"an unowned window of the same process",
                                [](FakeWindows& w) {
                                    w.foreground = kDialog;
                                    // The dialog becomes its own root owner; sharing the process
                                    // id is not enough.
                                    w.windows[kDialog].owner = nullptr;
                                },
                                kPid, false},
                      FrontCase{"a window of another process owned by the game",
                                [](FakeWindows& w) {
                                    w.foreground = kDialog;
                                    // Owned by the game and on the same monitor, but process 999
                                    // differs from 4242.
                                    w.windows[kDialog].pid = 999;
                                },
                                kPid, false}));

}  // namespace
}  // namespace zelk
