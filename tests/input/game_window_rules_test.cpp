/*
 * Checks the rules that decide whether the foreground window is a game, using made-up windows and
 * a clock passed in as a number. A table runs single windows through a new recognizer each,
 * covering titles, classes, full-screen size and windows that never count. The later tests keep
 * one recognizer over several calls and change the window or the time in between, to pin down what
 * it remembers and when it must look again.
 */
#include <gtest/gtest.h>

#include "input/game_window_rules.h"
#include "tests/support/fake_game_windows.h"

namespace zelk {
namespace {

using test::FakeGameWindow;
using test::FakeGameWindows;
using test::windowId;

constexpr std::uint32_t kOwnPid = 100;
const Rect kWindowed{100, 100, 900, 700};
// Fills the fake monitor exactly; the full-screen cases in the table shift its edges by a few
// pixels.
const Rect kFull{0, 0, 1920, 1080};

// One row of the table: a foreground window, the options in force and whether it should be found.
// The name labels failures and also becomes part of the test's name.
struct RecognitionCase {
    const char* name;
    FakeGameWindow window;
    FindGameOptions options;
    bool expected;
};

class RecognitionTest : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognitionTest, DecidesOnTheForegroundWindow) {
    const RecognitionCase& c = GetParam();
    FakeGameWindows facts;
    facts.foreground = windowId(0x10);
    facts.windows[facts.foreground] = c.window;
    // A new recognizer for each row, so no remembered verdict can leak from one case into the
    // next.
    GameRecognizer recognizer(kOwnPid);
    const WindowHandle found = recognizer.findGameWindow(facts, 1000, c.options);
    EXPECT_EQ(found != nullptr, c.expected) << c.name;
}

const FindGameOptions kPlain{};
const FindGameOptions kAny{true, false};
const FindGameOptions kFullScreen{false, true};

// The flags after the rectangle are, in order: visible, minimised, desktop window, on a monitor.
// Rows that leave them out describe an ordinary visible window. Many refusal rows use a game's
// class or title, or the option that accepts any window, so that only the property under test can
// cause the no.
INSTANTIATE_TEST_SUITE_P(
    Table, RecognitionTest,
    ::testing::Values(
        RecognitionCase{"title", {7, L"Game", L"Silver Palace", kWindowed}, kPlain, true},
        RecognitionCase{
            "title any case", {7, L"Game", L"the sILVER-pALACE launcher", kWindowed}, kPlain, true},
        RecognitionCase{"joined title", {7, L"Game", L"SilverPalace", kWindowed}, kPlain, true},
        RecognitionCase{"underscore", {7, L"Game", L"silver_palace.exe", kWindowed}, kPlain, true},
        RecognitionCase{"other title", {7, L"Game", L"Silver Pal", kWindowed}, kPlain, false},
        RecognitionCase{"unity", {7, L"UnityWndClass", L"", kWindowed}, kPlain, true},
        RecognitionCase{"unreal any case", {7, L"unrealwindow", L"x", kWindowed}, kPlain, true},
        RecognitionCase{"chrome titled",
                        {7, L"Chrome_WidgetWin_1", L"Silver Palace", kWindowed},
                        kPlain,
                        false},
        RecognitionCase{"firefox titled",
                        {7, L"MozillaWindowClass", L"Silver Palace", kWindowed},
                        kPlain,
                        false},
        RecognitionCase{
            "browser full screen", {7, L"Chrome_WidgetWin_1", L"video", kFull}, kFullScreen, true},
        RecognitionCase{"browser full screen not allowed",
                        {7, L"Chrome_WidgetWin_1", L"", kFull},
                        kPlain,
                        false},
        RecognitionCase{"within 2 pixels", {7, L"App", L"", {2, 2, 1918, 1078}}, kFullScreen, true},
        RecognitionCase{"3 pixels short", {7, L"App", L"", {3, 0, 1920, 1080}}, kFullScreen, false},
        RecognitionCase{"3 pixels short at the bottom",
                        {7, L"App", L"", {0, 0, 1920, 1077}},
                        kFullScreen,
                        false},
        RecognitionCase{
            "larger than the monitor", {7, L"App", L"", {-8, -8, 1928, 1088}}, kFullScreen, true},
        RecognitionCase{"full screen on no monitor",
                        {7, L"App", L"", kFull, true, false, false, false},
                        kFullScreen,
                        false},
        RecognitionCase{"any window", {7, L"Notepad", L"notes", kWindowed}, kAny, true},
        RecognitionCase{"any window: own program",
                        {kOwnPid, L"Game", L"Silver Palace", kWindowed},
                        kAny,
                        false},
        RecognitionCase{"no process", {0, L"UnityWndClass", L"", kWindowed}, kAny, false},
        RecognitionCase{"hidden", {7, L"UnityWndClass", L"", kWindowed, false}, kAny, false},
        RecognitionCase{
            "minimised", {7, L"UnityWndClass", L"", kWindowed, true, true}, kAny, false},
        RecognitionCase{
            "desktop", {7, L"UnityWndClass", L"", kFull, true, false, true}, kFullScreen, false},
        RecognitionCase{"progman", {7, L"progman", L"", kFull}, kAny, false},
        RecognitionCase{"worker", {7, L"WorkerW", L"", kFull}, kFullScreen, false},
        RecognitionCase{"taskbar", {7, L"Shell_TrayWnd", L"", kFull}, kAny, false},
        RecognitionCase{"core window",
                        {7, L"Windows.UI.Core.CoreWindow", L"Silver Palace", kWindowed},
                        kAny,
                        false}),
    [](const ::testing::TestParamInfo<RecognitionCase>& info) {
        // GoogleTest allows only letters, digits and underscores here, so "any window: own
        // program" becomes "any_window__own_program". Names must still differ after this change,
        // since duplicate test names are refused.
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char may hold.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(GameRecognizerTest, KeepsAVerdictFor1200MsAndLooksAtANewWindowAtOnce) {
    FakeGameWindows facts;
    const WindowHandle app = windowId(0x10);
    const WindowHandle game = windowId(0x20);
    facts.windows[app] = {7, L"App", L"editor", kWindowed};
    facts.windows[game] = {8, L"App", L"Silver Palace", kWindowed};
    GameRecognizer recognizer(kOwnPid);

    facts.foreground = app;
    EXPECT_FALSE(recognizer.findGameWindow(facts, 1000, kPlain));
    // The number of title reads shows whether the window was examined or a remembered verdict was
    // used, which the result alone cannot tell.
    EXPECT_EQ(facts.titleReads, 1);
    // The title changes to a game's: the old verdict stands until it expires.
    facts.windows[app].title = L"Silver Palace";
    // The verdict from 1000 is 1199 ms old here and still holds; at 2200 it is 1200 ms old and the
    // title is read again.
    EXPECT_FALSE(recognizer.findGameWindow(facts, 2199, kPlain));
    EXPECT_EQ(facts.titleReads, 1);
    EXPECT_EQ(recognizer.findGameWindow(facts, 2200, kPlain), app);
    EXPECT_EQ(facts.titleReads, 2);
    // A positive verdict needs no more reads.
    EXPECT_EQ(recognizer.findGameWindow(facts, 9000, kPlain), app);
    EXPECT_EQ(facts.titleReads, 2);

    facts.foreground = game;
    // Only 1 ms later, but another window is in front, so the remembered verdict does not apply to
    // it.
    EXPECT_EQ(recognizer.findGameWindow(facts, 9001, kPlain), game);
    EXPECT_EQ(facts.titleReads, 3);
}

// Only the title and class verdict is remembered. The window's size can change at any moment, for
// example when a player goes full screen, so it has to be measured on every call that allows the
// full-screen test.
TEST(GameRecognizerTest, ACachedNoStillAllowsTheFullScreenTest) {
    FakeGameWindows facts;
    const WindowHandle player = windowId(0x10);
    facts.windows[player] = {7, L"Chrome_WidgetWin_1", L"film", kWindowed};
    facts.foreground = player;
    GameRecognizer recognizer(kOwnPid);
    EXPECT_FALSE(recognizer.findGameWindow(facts, 0, kFullScreen));
    facts.windows[player].rect = kFull;
    // At 100 ms the earlier no is still remembered, so the yes can come only from the new size.
    EXPECT_EQ(recognizer.findGameWindow(facts, 100, kFullScreen), player);
    // Having passed as full screen does not make the window a game: without that option the answer
    // is no again.
    EXPECT_FALSE(recognizer.findGameWindow(facts, 200, kPlain));
}

TEST(GameRecognizerTest, TheWindowPickedInTheMenuCountsWhileItsProcessStays) {
    FakeGameWindows facts;
    const WindowHandle picked = windowId(0x10);
    facts.windows[picked] = {7, L"Tool", L"emulator", kWindowed};
    facts.foreground = picked;
    GameRecognizer recognizer(kOwnPid);
    // Neither the title nor the class would pass by itself; the pick does, and it is tied to the
    // handle and process id together.
    recognizer.setMenuGame(picked, 7);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kPlain), picked);
    // The handle now belongs to another process.
    facts.windows[picked].pid = 9;
    EXPECT_FALSE(recognizer.findGameWindow(facts, 10, kPlain));
}

// Windows may give a closed window's handle to a new one, so the handle alone cannot carry a
// verdict over.
TEST(GameRecognizerTest, AReusedHandleIsExaminedAgain) {
    FakeGameWindows facts;
    const WindowHandle handle = windowId(0x10);
    facts.windows[handle] = {7, L"UnityWndClass", L"", kWindowed};
    facts.foreground = handle;
    GameRecognizer recognizer(kOwnPid);
    EXPECT_EQ(recognizer.findGameWindow(facts, 0, kPlain), handle);
    // A yes normally stands without further reads, but the same handle now has another process,
    // class and title, so it has to be dropped after only 10 ms.
    facts.windows[handle] = {9, L"Notepad", L"notes", kWindowed};
    EXPECT_FALSE(recognizer.findGameWindow(facts, 10, kPlain));
}

}  // namespace
}  // namespace zelk
