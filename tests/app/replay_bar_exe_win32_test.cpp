#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/local_time.h"
#include "base/text.h"
#include "base/theme_colours.h"
#include "engine/outputs/recording_files.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_layout.h"
#include "overlays/replay_bar_layout.h"
#include "replay/replay.h"
#include "replay/segment_file.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/avi_reader.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"
#include "ui/soft_shadow.h"

namespace zelk {
namespace {

// The panel's buttons that stay off while the buffer runs.
constexpr PanelButton kReplayLockedButtons[] = {PanelButton::Monitor, PanelButton::Sound,
                                                PanelButton::Microphone, PanelButton::Cursor,
                                                PanelButton::ChangeFolder};

// The replay buffer of the real program: switched on from the panel, saved
// with Ctrl + Shift + F8 and with a click on its bar, switched off with a
// right click, with the mouse and keyboard driven through SendInput.
class ZelkReplayBar : public ZelkExe {
protected:
    // The base set-up runs first, and the values are stored before a test creates its ZelkProcess.
    // With Mic at 0 the files can be expected to hold no microphone sound, which
    // expectPlayableReplay checks.
    void SetUp() override {
        ZelkExe::SetUp();
        RegistryStore store(kRegistryKey);
        store.writeDword(L"KeySounds", 0);
        store.writeDword(L"AutoCopy", 0);
        store.writeDword(L"Mic", 0);
    }

    // Null stands both for no such window and for a hidden one, so a test that must prove the bar
    // is gone asks FindWindowW itself, which finds hidden windows too.
    static HWND visibleBar() {
        HWND bar = FindWindowW(L"ZelkReplay", nullptr);
        return bar && IsWindowVisible(bar) ? bar : nullptr;
    }

    // Button 17, then Yes to the question; the bar once it shows.
    HWND switchOn(HWND window, const ZelkProcess& zelk) {
        test::clickButton(window, PanelButton::Replay);
        HWND box = nullptr;
        EXPECT_TRUE(test::waitUntil(
            [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
        if (!box) {
            return nullptr;
        }
        EXPECT_EQ(test::messageBoxText(box), kReplayQuestion);
        test::keepPicture(box, L"e2e-replay-question");
        SendMessageW(box, WM_COMMAND, IDYES, 0);
        HWND bar = nullptr;
        EXPECT_TRUE(test::waitUntil([&bar] { return (bar = visibleBar()) != nullptr; }, kLimit));
        return bar;
    }

    bool waitForSeconds(HWND bar, int seconds) {
        return test::waitUntil([&] { return bufferedSeconds(bar) >= seconds; }, kLimit);
    }

    std::vector<std::wstring> replays() { return finishedAvis(); }

    bool waitForReplays(std::size_t count) {
        // Ends at count or more, so one file too many goes unnoticed here. Where the exact number
        // matters, the test compares replays().size() afterwards.
        return test::waitUntil([&] { return replays().size() >= count; }, kLimit);
    }

    // A finished MJPEG AVI at 10 pictures per second of the primary
    // monitor's replay size, at least `seconds` long.
    void expectPlayableReplay(const std::wstring& file, int seconds, const std::wstring& suffix) {
        const Rect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // The expected size comes from the program's own replayOutputSize, so the check is not
        // bound to one monitor resolution.
        const OutputSize size = replayOutputSize(screen, false);
        const test::AviContents avi = test::readAviContents(test::readFile(file));
        // An ASSERT in a helper leaves only the helper, and the calling test goes on. It comes
        // first because the values below mean nothing for a file that did not parse.
        ASSERT_TRUE(avi.valid) << toUtf8(file);
        EXPECT_EQ(avi.rate, 10u);
        EXPECT_EQ(avi.width, static_cast<std::uint32_t>(size.width));
        EXPECT_EQ(avi.height, static_cast<std::uint32_t>(size.height));
        // One second of slack: for 3 seconds at least (3 - 1) * 10 = 20 pictures are required. The
        // upper bound is the whole buffer, 60 s at 10 pictures per second = 600.
        EXPECT_GE(avi.frames.size(), static_cast<std::size_t>((seconds - 1) * 10));
        EXPECT_LE(avi.frames.size(), 600u);
        EXPECT_EQ(avi.audioFrames, 0u) << "sound and microphone are off";
        EXPECT_GT(avi.indexEntries, 0u);
        keepCopy(file, suffix);
    }

    static bool saveKeyFree() {
        // Windows grants a key combination to one holder at a time, so a refused registration
        // means that somebody has it. The probe must let go at once, or it would itself keep the
        // program from getting the key.
        if (!RegisterHotKey(nullptr, 0x7105, MOD_CONTROL | MOD_SHIFT, VK_F8)) {
            return false;
        }
        UnregisterHotKey(nullptr, 0x7105);
        return true;
    }

    static float programScale() { return test::programScale(); }

    static Rect placeOf(HWND window) {
        // Screen coordinates, turned into the program's Rect so that they compare directly with
        // replayBarHome.
        RECT placed;
        GetWindowRect(window, &placed);
        return {placed.left, placed.top, placed.right, placed.bottom};
    }

    static bool layered(HWND bar) {
        return (GetWindowLongW(bar, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    }

    // The pill on the screen: the window less the margin that a layered bar
    // keeps round it for its shadow, a margin cut at the top of the screen.
    static Rect pillOf(HWND bar) {
        const Rect placed = placeOf(bar);
        if (!layered(bar)) {
            return placed;
        }
        const int margin = shadowMargin(ShadowLook{}, programScale());
        const int height =
            replayBarHome({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                          programScale())
                .height();
        const Rect pill{placed.left + margin, placed.bottom - margin - height,
                        placed.right - margin, placed.bottom - margin};
        EXPECT_EQ(placed.top, std::max(0, pill.top - margin));
        return pill;
    }

    // How many pixels of the pill have its background colour `rgb` (its
    // text changes every second, its background only with the pointer).
    static std::size_t pillPixels(HWND bar, std::uint32_t rgb) {
        return captureWindow(bar).count(rgb);
    }

    // The pill's own colour, then its hover colour under the pointer, and
    // its own again once the pointer has left.
    static void expectHoverShows(HWND bar) {
        const Rect pill = pillOf(bar);
        const std::size_t half = static_cast<std::size_t>(pill.width() * pill.height() / 2);
        const std::uint32_t hover = controlColours(true).replayBarHover;
        test::pointAt(pill.left + pill.width() / 2, pill.bottom + 200);
        EXPECT_TRUE(
            test::waitUntil([&] { return pillPixels(bar, kReplayBarBackground) > half; }, kLimit));
        test::keepPicture(bar, L"e2e-replay-bar");
        test::pointAt(pill.left + pill.width() / 2, pill.top + pill.height() / 2);
        EXPECT_TRUE(test::waitUntil([&] { return pillPixels(bar, hover) > half; }, kLimit))
            << "the pointer on the bar changed no pixel";
        test::keepPicture(bar, L"e2e-replay-bar-hovered");
        test::pointAt(pill.left + pill.width() / 2, pill.bottom + 200);
        EXPECT_TRUE(
            test::waitUntil([&] { return pillPixels(bar, kReplayBarBackground) > half; }, kLimit))
            << "the bar kept its hover after the pointer left";
    }

    static HWND visibleNotice() {
        HWND notice = FindWindowW(L"ZelkNotice16", nullptr);
        return notice && IsWindowVisible(notice) ? notice : nullptr;
    }
};

TEST_F(ZelkReplayBar, SavesWithTheKeyAndALeftClickAndARightClickSwitchesItOff) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(test::windowText(test::panelButton(window, PanelButton::Replay)), L"Буфер 60 с");
    ASSERT_TRUE(saveKeyFree());
    HWND bar = switchOn(window, zelk);
    ASSERT_TRUE(bar);

    // The pill at the top centre of the monitor, never activated, with the
    // key while the program holds it.
    EXPECT_EQ(GetWindowLongW(bar, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
    const LONG extended = GetWindowLongW(bar, GWL_EXSTYLE);
    EXPECT_TRUE(extended & WS_EX_NOACTIVATE);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(extended & WS_EX_TOPMOST);
    EXPECT_NE(GetForegroundWindow(), bar);
    const Rect home = replayBarHome(
        {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, programScale());
    EXPECT_EQ(pillOf(bar), home);
    if (!layered(bar)) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(bar, region), COMPLEXREGION) << "the pill's rounded region";
        DeleteObject(region);
    }
    EXPECT_FALSE(saveKeyFree()) << "Ctrl + Shift + F8 belongs to the buffer while it runs";
    EXPECT_TRUE(test::waitUntil(
        [window] {
            return test::windowText(test::panelButton(window, PanelButton::Replay)) ==
                   L"Выкл. буфер";
        },
        kLimit));
    // While it runs, the capture's settings stay as they are and no update
    // is installed.
    for (PanelButton id : kReplayLockedButtons) {
        EXPECT_FALSE(IsWindowEnabled(test::panelButton(window, id))) << controlId(id);
    }
    test::clickButton(window, PanelButton::Update);
    HWND blocked = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (blocked = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
    EXPECT_EQ(test::messageBoxText(blocked), kMessageUpdateBlocked);
    SendMessageW(blocked, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(
        test::waitUntil([&] { return test::findMessageBox(zelk.id()) == nullptr; }, kLimit));
    ASSERT_TRUE(waitForSeconds(bar, 3)) << toUtf8(test::windowText(bar));
    EXPECT_TRUE(endsWith(test::windowText(bar), L" с   ·   Ctrl + Shift + F8"))
        << toUtf8(test::windowText(bar));
    expectHoverShows(bar);

    // The key saves the last seconds and the notice tells it.
    test::pressKey(VK_F8, {VK_CONTROL, VK_SHIFT});
    ASSERT_TRUE(waitForReplays(1));
    ASSERT_EQ(replays().size(), 1u);
    expectPlayableReplay(replays()[0], 3, L"-key");
    HWND notice = nullptr;
    ASSERT_TRUE(
        test::waitUntil([&notice] { return (notice = visibleNotice()) != nullptr; }, kLimit));
    // Once the notice's own dark colour covers it: the desktop under a
    // notice still coming is a steady picture too.
    test::keepPicture(notice, L"e2e-replay-saved-notice", kNoticeBackground);

    // A left click on the bar saves again, into a new file.
    RECT placed;
    GetWindowRect(bar, &placed);
    test::clickAt((placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2);
    ASSERT_TRUE(waitForReplays(2));
    for (const std::wstring& file : replays()) {
        expectPlayableReplay(file, 3, file == replays()[0] ? L"-key" : L"-click");
    }
    EXPECT_NE(GetForegroundWindow(), bar) << "the click does not activate the bar";

    // A right click switches the buffer off and gives the key back.
    test::clickAt((placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2, true);
    ASSERT_TRUE(
        test::waitUntil([] { return FindWindowW(L"ZelkReplay", nullptr) == nullptr; }, kLimit));
    EXPECT_TRUE(test::waitUntil(
        [window] {
            return test::windowText(test::panelButton(window, PanelButton::Replay)) ==
                   L"Буфер 60 с";
        },
        kLimit));
    EXPECT_TRUE(saveKeyFree());
    for (PanelButton id : kReplayLockedButtons) {
        EXPECT_TRUE(IsWindowEnabled(test::panelButton(window, id))) << controlId(id);
    }
    EXPECT_EQ(test::findMessageBox(zelk.id()), nullptr);
    EXPECT_EQ(replays().size(), 2u);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

TEST_F(ZelkReplayBar, AFailedSaveIsShownTheBufferGoesOnAndTheNextSaveWorks) {
    // A file stands where today's day folder would be made.
    const std::wstring day = folder.file(dayFolderName(localTimeNow()));
    ASSERT_TRUE(test::writeFile(day, "not a folder"));
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    HWND bar = switchOn(window, zelk);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitForSeconds(bar, 2)) << toUtf8(test::windowText(bar));

    test::pressKey(VK_F8, {VK_CONTROL, VK_SHIFT});
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
    const std::wstring text = test::messageBoxText(box);
    EXPECT_EQ(text, kMessageDayFolderUnavailable + std::wstring(kHintReplayGoesOn)) << toUtf8(text);
    test::keepPicture(box, L"e2e-replay-save-failed");
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::findMessageBox(zelk.id(), kAppTitle) == nullptr; }, kLimit));

    // The buffer still runs: its bar, its key, its growing time.
    EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), bar);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_FALSE(saveKeyFree());
    EXPECT_EQ(test::findMessageBox(zelk.id(), kReplayStoppedCaption), nullptr);
    const int before = bufferedSeconds(bar);
    EXPECT_TRUE(waitForSeconds(bar, before + 1)) << toUtf8(test::windowText(bar));

    // Once the folder can be made, the same key saves.
    ASSERT_TRUE(DeleteFileW(day.c_str()));
    test::pressKey(VK_F8, {VK_CONTROL, VK_SHIFT});
    ASSERT_TRUE(waitForReplays(1));
    expectPlayableReplay(replays()[0], before, L"");
    EXPECT_EQ(test::findMessageBox(zelk.id()), nullptr);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), nullptr);
    EXPECT_TRUE(saveKeyFree());
}

TEST_F(ZelkReplayBar, MovesBelowTheIndicatorOfARecordingAndBack) {
    RegistryStore(kRegistryKey).writeDword(L"IslandPos", 0);
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    HWND bar = switchOn(window, zelk);
    ASSERT_TRUE(bar);
    const Rect home = pillOf(bar);
    // A recording runs beside the buffer; its indicator at the top centre
    // covers the bar's place, so the bar sits 8 units below it.
    test::clickButton(window, PanelButton::Record);
    HWND pill = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&pill] {
            pill = FindWindowW(L"ZelkIndicator", nullptr);
            return pill && IsWindowVisible(pill);
        },
        kLimit));
    const std::int32_t below = placeOf(pill).bottom + scaledPixels(8, programScale());
    EXPECT_TRUE(test::waitUntil([&] { return pillOf(bar).top == below; }, kLimit))
        << pillOf(bar).top << " instead of " << below;
    EXPECT_EQ(pillOf(bar).left, home.left);
    EXPECT_EQ(pillOf(bar).height(), home.height());
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    // The indicator lingers a moment after the save, then hides; the bar
    // goes home.
    EXPECT_TRUE(test::waitUntil([pill] { return !IsWindowVisible(pill); }, kLimit));
    EXPECT_TRUE(test::waitUntil([&] { return pillOf(bar) == home; }, kLimit)) << pillOf(bar).top;
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(replays().size(), 1u) << "the recording's AVI and no replay";
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

TEST_F(ZelkReplayBar, ABufferThatEndsByItselfIsSwitchedOffWithItsMessage) {
    // No temporary folder: the store cannot make its first file.
    wchar_t kept[MAX_PATH] = {};
    const bool hadTmp = GetEnvironmentVariableW(L"TMP", kept, MAX_PATH) > 0;
    const std::wstring missing = folder.file(L"missing") + L"\\";
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    ZelkProcess zelk;
    SetEnvironmentVariableW(L"TMP", hadTmp ? kept : nullptr);
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Replay);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (box = test::findMessageBox(zelk.id(), kAppTitle)) != nullptr; }, kLimit));
    SendMessageW(box, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return (box = test::findMessageBox(zelk.id(), kReplayStoppedCaption)) != nullptr; },
        kLimit));
    EXPECT_EQ(test::messageBoxText(box), kMessageTempFileFailed);
    // Switched off before the box shows: no bar, the key free.
    EXPECT_EQ(FindWindowW(L"ZelkReplay", nullptr), nullptr);
    EXPECT_TRUE(saveKeyFree());
    test::keepPicture(box, L"e2e-replay-stopped");
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(test::waitUntil(
        [window] {
            return test::windowText(test::panelButton(window, PanelButton::Replay)) ==
                   L"Буфер 60 с";
        },
        kLimit));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

TEST_F(ZelkReplayBar, WhenAnotherProgramHoldsTheKeyTheBarSaysClickAndAClickSaves) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x7106, MOD_CONTROL | MOD_SHIFT, VK_F8));
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    HWND bar = switchOn(window, zelk);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitForSeconds(bar, 2)) << toUtf8(test::windowText(bar));
    EXPECT_TRUE(endsWith(test::windowText(bar), L" с   ·   Сохранить"))
        << toUtf8(test::windowText(bar));
    test::keepPicture(bar, L"e2e-replay-bar-click");
    const Rect placed = placeOf(bar);
    test::clickAt((placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2);
    ASSERT_TRUE(waitForReplays(1));
    expectPlayableReplay(replays()[0], 2, L"");
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    UnregisterHotKey(nullptr, 0x7106);
}

}  // namespace
}  // namespace zelk
