/*
 * Checks game recognition, the game menu list and the wait for a chosen game against real windows
 * that the tests open on the live desktop. Window facts come from the real window manager, go
 * through a recognizer or the menu builder, and come back as a handle or a label to compare. The
 * wait tests add a host that answers from real windows and monitors but only notes a recording.
 * Most checks depend on which window is in front, so a test brings its window forward before
 * asking and skips itself where the desktop refuses.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "engine/capture/game_window_win32.h"
#include "engine/capture/monitors.h"
#include "input/game_wait.h"
#include "input/game_window_facts_win32.h"
#include "tests/support/test_window_win32.h"

namespace zelk {
namespace {

using test::TestWindow;

// The windows are the test's own, so recognition is told the program's id is
// another one.
constexpr std::uint32_t kNotOurPid = 0;
const FindGameOptions kPlain{};
// The first option accepts any foreground window of another program, the second one accepts a
// window that fills its monitor.
const FindGameOptions kFullScreen{false, true};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on with the wrong window in
// front.
#define REQUIRE_FRONT(window)                                                         \
    if (!(window).bringToFront()) {                                                   \
        GTEST_SKIP() << "this desktop does not hand the foreground to a test window"; \
    }

TEST(Win32GameRecognitionTest, TitleAndEngineClassMakeAGame) {
    Win32GameWindowFacts facts;
    TestWindow palace(L"ZelkTestGame", L"Silver Palace — глава 2", {100, 100, 500, 400});
    ASSERT_TRUE(palace.handle());
    REQUIRE_FRONT(palace);
    GameRecognizer recognizer(kNotOurPid);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kPlain), palace.handle());
    EXPECT_EQ(facts.className(palace.handle()), L"ZelkTestGame");

    // The title is empty here, so the engine's class name alone has to make the window a game.
    TestWindow unity(L"UnityWndClass", L"", {150, 150, 550, 450});
    ASSERT_TRUE(unity.handle());
    REQUIRE_FRONT(unity);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kPlain), unity.handle());

    TestWindow editor(L"ZelkTestEditor", L"notes.txt", {200, 200, 600, 500});
    REQUIRE_FRONT(editor);
    // Neither title nor class fits and the window does not fill the monitor, so every rule in
    // force says no. The next call accepts the same window only because its first option is set.
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kFullScreen), nullptr);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, {true, false}), editor.handle());
    // The program's own windows never count.
    GameRecognizer ownProgram(GetCurrentProcessId());
    EXPECT_EQ(ownProgram.findGameWindow(facts, 0, {true, false}), nullptr);
}

TEST(Win32GameRecognitionTest, AFullScreenBrowserIsNoGameByTitleButPassesTheFullScreenTest) {
    Win32GameWindowFacts facts;
    const RECT monitor = test::primaryMonitorRect();
    // The title would match, but a browser tab can carry the game's name, so the browser's class
    // must outweigh it.
    TestWindow browser(L"Chrome_WidgetWin_1", L"Silver Palace - Chrome", monitor);
    ASSERT_TRUE(browser.handle());
    REQUIRE_FRONT(browser);
    GameRecognizer recognizer(kNotOurPid);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kPlain), nullptr);
    // The same recognizer has just said no to this window under the plain options; that answer
    // must not stop the full-screen test.
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kFullScreen), browser.handle());
}

TEST(Win32GameRecognitionTest, AWindowWithin2PixelsOfItsMonitorIsFullScreen) {
    Win32GameWindowFacts facts;
    const RECT m = test::primaryMonitorRect();
    // Each edge is exactly 2 pixels inside the monitor, the largest gap that still passes.
    TestWindow nearly(L"ZelkTestPlayer", L"player",
                      {m.left + 2, m.top + 2, m.right - 2, m.bottom - 2});
    ASSERT_TRUE(nearly.handle());
    REQUIRE_FRONT(nearly);
    GameRecognizer recognizer(kNotOurPid);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kFullScreen), nearly.handle());

    // One edge 3 pixels short is enough to fail, even though the other three match the monitor
    // exactly.
    TestWindow short3(L"ZelkTestPlayer", L"player", {m.left + 3, m.top, m.right, m.bottom});
    REQUIRE_FRONT(short3);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kFullScreen), nullptr);
}

TEST(Win32GameMenuTest, ListsTitledAndLargeUntitledEngineWindowsButNoToolWindows) {
    TestWindow palace(L"ZelkTestGame", L"Silver Palace & Co", {100, 100, 500, 400});
    TestWindow unity(L"UnityWndClass", L"", {100, 100, 260, 220});       // 160 × 120 client
    // The height of 200 would do, as 120 is enough for the window above; only the width of 150
    // against 160 keeps this one out.
    TestWindow smallUnity(L"UnityWndClass", L"", {100, 100, 250, 300});  // 150 wide
    // The title matches, so only the tool window style can be what keeps this window off the list.
    TestWindow tool(L"ZelkTestGame", L"Silver Palace tool", {100, 100, 300, 300}, WS_POPUP,
                    WS_EX_TOOLWINDOW);
    ASSERT_TRUE(palace.handle() && unity.handle() && smallUnity.handle() && tool.handle());

    const std::vector<GameMenuEntry> entries =
        gameMenuEntries(enumerateMenuWindows(kNotOurPid), kNotOurPid);
    // Gives the label listed for a window, or a marker text when there is no entry, so that one
    // comparison covers both a wrong label and a missing window.
    auto labelOf = [&](HWND window) -> std::wstring {
        for (const GameMenuEntry& entry : entries) {
            if (entry.window == window) {
                return entry.label;
            }
        }
        return L"(absent)";
    };
    // Windows menus take a single & as the mark of an access key, so the label doubles it to show
    // one.
    EXPECT_EQ(labelOf(palace.handle()), L"Silver Palace && Co");
    // With no title to show, the label is built from the class name and process id; the id is this
    // test's, since it owns the window.
    EXPECT_EQ(labelOf(unity.handle()),
              L"Игра без названия · UnityWndClass · " + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(labelOf(smallUnity.handle()), L"(absent)");
    EXPECT_EQ(labelOf(tool.handle()), L"(absent)");
    // The program's own windows are not offered.
    for (const GameMenuEntry& entry :
         gameMenuEntries(enumerateMenuWindows(GetCurrentProcessId()), GetCurrentProcessId())) {
        EXPECT_NE(entry.pid, GetCurrentProcessId());
    }
}

// The controller's side of the wait, answered by the real window manager and
// monitor list; a recording is only noted.
class Win32WaitHost final : public GameWaitHost {
public:
    Win32WindowQueries windows;
    // Read once when the host is made; the indexes used below are positions in this list.
    std::vector<MonitorInfo> monitors = listMonitors();
    int selected = 0;
    bool recording = false;
    int starts = 0;
    // Stays -1 until a recording starts, which no monitor index can equal.
    int startedOn = -1;

    std::uint32_t processIdOf(WindowHandle w) override { return windows.processId(w); }
    bool gameActive(WindowHandle w, std::uint32_t pid) override {
        return gameWindowInFront(windows, w, pid);
    }
    bool isForeground(WindowHandle w) override { return GetForegroundWindow() == w; }
    // Follows the recording flag alone, so a test ends a recording by clearing that flag.
    bool idle() override { return !recording; }
    bool monitorListEmpty() override { return monitors.empty(); }
    int monitorIndexOf(WindowHandle w) override { return monitorEntryOfWindow(w, monitors); }
    int selectedMonitor() override { return selected; }
    void selectMonitor(int index) override { selected = index; }
    std::wstring monitorDeviceName(int index) override { return monitors.at(index).deviceName; }
    int monitorNamed(const std::wstring& name) override {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].deviceName == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void startRecording() override {
        ++starts;
        // Notes the monitor selected at the moment of the start, so a selection made too late
        // would show up as a wrong index.
        startedOn = selected;
        recording = true;
    }
    void refresh() override {}
    void showInformation(const std::wstring&) override {}
    void showWarning(const std::wstring&) override {}
};

TEST(Win32GameWaitTest, TheChosenGameComingToTheFrontStartsARecordingOnItsMonitor) {
    TestWindow other(L"ZelkTestEditor", L"notes.txt", {300, 300, 700, 600});
    TestWindow palace(L"ZelkTestGame", L"Silver Palace", {100, 100, 500, 400});
    ASSERT_TRUE(palace.handle());
    // The game must not be in front when the wait is armed, or the first poll could not show that
    // it keeps waiting.
    REQUIRE_FRONT(other);

    const std::vector<GameMenuEntry> entries =
        gameMenuEntries(enumerateMenuWindows(kNotOurPid), kNotOurPid);
    const GameMenuEntry* chosen = nullptr;
    for (const GameMenuEntry& entry : entries) {
        if (entry.label == L"Silver Palace") {
            // Points into entries, which is const and outlives every use of the pointer.
            chosen = &entry;
        }
    }
    ASSERT_TRUE(chosen);

    Win32WaitHost host;
    ASSERT_FALSE(host.monitors.empty());
    GameWaitState state;
    std::int64_t now = 10'000;
    armGameWait(state, chosen->window, chosen->pid, true, now);  // "Да": every return
    EXPECT_EQ(pollGameWait(state, host, now, false, false), GameWaitStep::Waiting);

    REQUIRE_FRONT(palace);
    now += 5'000;
    ASSERT_EQ(pollGameWait(state, host, now, false, false), GameWaitStep::Started);
    EXPECT_EQ(host.startedOn, monitorEntryOfWindow(palace.handle(), host.monitors));
    EXPECT_EQ(state.recordGameWindow, palace.handle());

    // Switching away ends the session with a saved file; the wait is armed again.
    REQUIRE_FRONT(other);
    // Nothing is really recorded, so the end is played by hand: first the flag that idle() reads,
    // then the notice to the wait.
    host.recording = false;
    gameRecordingEnded(state, host, false, false, true);
    ASSERT_TRUE(state.waiting());
    EXPECT_EQ(pollGameWait(state, host, now, false, false), GameWaitStep::Waiting);
    REQUIRE_FRONT(palace);
    // The clock still stands at 15'000, as at the first start, so a second start needs the game's
    // return but no time in between.
    EXPECT_EQ(pollGameWait(state, host, now, false, false), GameWaitStep::Started);
    EXPECT_EQ(host.starts, 2);
}

TEST(Win32GameWaitTest, AClosedGameEndsTheWait) {
    Win32WaitHost host;
    GameWaitState state;
    {
        // The inner scope destroys the window before the poll, which leaves the wait holding a
        // handle to nothing.
        TestWindow palace(L"ZelkTestGame", L"Silver Palace", {100, 100, 500, 400});
        armGameWait(state, palace.handle(), GetCurrentProcessId(), false, 0);
    }
    EXPECT_EQ(pollGameWait(state, host, 100, false, false), GameWaitStep::WindowGone);
    EXPECT_FALSE(state.waiting());
}

TEST(Win32GameRecognitionTest, AHungGameNeverBlocksRecognitionOrTheMenu) {
    std::atomic<HWND> hungWindow{nullptr};
    // A manual-reset event that starts unsignalled: once set it stays set, so the thread gets
    // through even if it reaches its wait late.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(release);
    // The window's thread stops pumping messages: anything that sent it one
    // would wait until the test releases it.
    std::thread game([&] {
        TestWindow palace(L"ZelkTestGame", L"Silver Palace (не отвечает)", {100, 100, 500, 400});
        hungWindow = palace.handle();
        WaitForSingleObject(release, 60'000);
    });
    // Gives the thread up to 500 × 10 ms, about 5 seconds, to publish its window.
    for (int i = 0; i < 500 && !hungWindow.load(); ++i) {
        Sleep(10);
    }
    const HWND window = hungWindow.load();
    ASSERT_TRUE(window);

    Win32GameWindowFacts facts;
    // The window's thread is blocked now, so this returns in time only if the title is read
    // without sending the window a message.
    EXPECT_EQ(facts.title(window), L"Silver Palace (не отвечает)");
    bool listed = false;
    for (const GameMenuEntry& entry :
         gameMenuEntries(enumerateMenuWindows(kNotOurPid), kNotOurPid)) {
        listed = listed || entry.window == window;
    }
    EXPECT_TRUE(listed);
    SetEvent(release);
    // The thread waits on the event and uses these locals by reference, so it must have ended
    // before the handle is closed.
    game.join();
    CloseHandle(release);
}

}  // namespace
}  // namespace zelk
