/*
 * Drives the real Zelk.exe from outside, as a user, the shell or the system would, and judges it
 * by what shows outside: window titles, visibility, pixels, exit codes, registry values and the
 * recorded files. A test starts a process, gets the main window from waitForWindow, acts on it
 * through messages or input, and waits for the effect with a limit of kLimit. The title is the
 * main signal: kAppTitle means idle, the "●  " lead means a recording runs. Files are checked once
 * the title is back, the process has ended or the ending message was answered; settings are read
 * after the exit or the end of the session.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/app_messages.h"
#include "base/local_time.h"
#include "base/text.h"
#include "base/unique_handle_win32.h"
#include "engine/outputs/recording_files.h"
#include "overlays/indicator_placement.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/avi_reader.h"
#include "tests/support/temp_folder.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::ZelkProcess;

// Takes one instance through two life cycles: a recording started by Enter from the foreground and
// ended by Enter in the tray, then a second start that must hand over to the hidden first window
// instead of opening its own.
TEST_F(ZelkExe, EnterRecordsAnAviAndASecondStartHandsOver) {
    ZelkProcess zelk;
    ASSERT_TRUE(zelk.started());
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    test::keepPicture(window, L"e2e-idle");

    test::pressEnter(window);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    // The window went to the tray with the recording; Enter reaches it there
    // through its message queue.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    // The plain title is the sign that the save is over. Checking the folder earlier could find
    // the file still named ".avi.partial", which expectOnePlayableAvi counts as a file and then
    // rejects for its ending.
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }))
        << toUtf8(test::windowText(window));
    expectOnePlayableAvi();
    // The panel the recording was started from comes back with the save.
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));

    // A second start shows the first window (closed to the tray) and leaves
    // with 0.
    SendMessageW(window, WM_CLOSE, 0, 0);
    // SendMessageW returns only after the window has handled WM_CLOSE, so this needs no wait. It
    // also sets up the next step: the second start can only be seen to show the window if it was
    // hidden before.
    ASSERT_FALSE(IsWindowVisible(window));
    ZelkProcess second;
    EXPECT_EQ(second.waitExit(kLimit), 0);
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    EXPECT_EQ(test::mainWindows().size(), 1u);
    test::keepPicture(window, L"e2e-saved");

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    // Read after the exit, because that is when the program writes its settings. SetUp clears the
    // key and stores neither AutoUpdateCheck nor Monitor, so these two must come from the program,
    // while Quality 3 and Sound 0 must survive unchanged.
    RegistryStore store(kRegistryKey);
    EXPECT_EQ(store.readDword(L"AutoUpdateCheck"), 1u);
    EXPECT_EQ(store.readDword(L"Quality"), 3u);
    EXPECT_EQ(store.readDword(L"Sound"), 0u);
    EXPECT_TRUE(store.readString(L"Monitor", 64).has_value());
}

// The pointer over a panel button changes that button's pixels, and leaving
// it brings the plain picture back.
TEST_F(ZelkExe, AButtonUnderThePointerChangesItsPixels) {
    ZelkProcess zelk;
    ASSERT_TRUE(zelk.started());
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    HWND gallery = test::panelButton(window, PanelButton::Gallery);
    ASSERT_TRUE(gallery);
    RECT rect{};
    GetWindowRect(window, &rect);
    // Parks the pointer off the window so that the reference picture has no hover. It goes 40
    // pixels left of the window, or right of it when there is no room: with rect.left at 30, 30 -
    // 40 is not above 0, so x becomes rect.right + 40.
    test::pointAt(rect.left - 40 > 0 ? rect.left - 40 : rect.right + 40, rect.bottom + 40);
    const WindowPicture plain = test::keepPicture(gallery, L"e2e-gallery-button");
    // The rectangle is reused: from here it holds the button's screen position, and its centre is
    // where the pointer goes.
    GetWindowRect(gallery, &rect);
    test::pointAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    WindowPicture hovered;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            hovered = captureWindow(gallery);
            // Captured again on each try, since the repaint follows the pointer with a delay. The
            // last capture stays in hovered. More than 20 pixels must differ, so a change of a few
            // pixels does not pass as a hover.
            return differingPixels(plain, hovered) > 20;
        },
        kLimit))
        << "hovering «Галерея» changed no pixel";
    test::keepPicture(gallery, L"e2e-gallery-button-hovered");
    test::keepPicture(window, L"e2e-panel-hovered");
    test::pointAt(0, 0);
    // Compared with the picture taken before the hover and with no tolerance: a single pixel left
    // over from the highlight keeps the wait going until it fails.
    EXPECT_TRUE(test::waitUntil([&] { return differingPixels(plain, captureWindow(gallery)) == 0; },
                                kLimit))
        << "leaving «Галерея» kept its hover";
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Posts three keys that the window takes in order: Esc, an Enter marked as held, and a plain
// Enter. Only the last may act. Bit 30 of a key message's lParam says the key was already down,
// which is how auto-repeat of a held key looks.
TEST_F(ZelkExe, EscapeAndAHeldEnterOpenNoMenu) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    // IDCANCEL is the quality button's id: a menu opened by Esc would take
    // the Enter that follows.
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    // Likewise IDOK, the monitor button, for a held Enter.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1 << 30);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    // Doubles as the check for the menu: had one opened, its loop would have swallowed the plain
    // Enter, no recording would start and this wait would run out.
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    expectOnePlayableAvi();
}

// The panel steps aside while it records and is back after the save, with
// the notice beside it.
TEST_F(ZelkExe, TheStartButtonRecordsAndStops) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    // Checked without a wait: by the time the title shows two seconds of video the panel must
    // already be hidden. The click that follows therefore reaches the button of a hidden window,
    // and the same button that started the recording stops it.
    EXPECT_FALSE(IsWindowVisible(window));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    HWND notice = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&notice] {
            notice = FindWindowW(L"ZelkNotice16", nullptr);
            return notice && IsWindowVisible(notice);
        },
        kLimit));
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    // A minimized window still counts as visible for IsWindowVisible, so the panel's return needs
    // this second check.
    EXPECT_FALSE(IsIconic(window));
    test::keepPicture(window, L"e2e-saved-panel-back");
    expectOnePlayableAvi();
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Covers three events that must leave a tray instance hidden: its own start, a second start with
// --tray, which leaves with 0 without showing the first window as a plain start would, and the
// shell's TaskbarCreated message.
TEST_F(ZelkExe, TrayStartIsHidden) {
    ZelkProcess zelk(L"--tray");
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    // The window exists with its panel and never shows.
    ASSERT_TRUE(test::waitUntil(
        [window] { return test::panelButton(window, PanelButton::Update) != nullptr; }, kLimit));
    EXPECT_FALSE(IsWindowVisible(window));
    ZelkProcess silent(L"--tray");
    EXPECT_EQ(silent.waitExit(kLimit), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    // The shell announcing itself again finds the icon in place: the window
    // stays in the tray.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // RegisterWindowMessageW gives the same number for the same string in different processes, so
    // the program sees the message as if the shell had sent it. It was sent, not posted, so its
    // handling is over here.
    EXPECT_FALSE(IsWindowVisible(window));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// The folder must exist when the program starts, because a Videos value that names no folder is
// ignored for the default one. It is removed only once the program is idle, so the failure arises
// when the recording starts.
TEST_F(ZelkExe, ASessionFailureShowsItsMessage) {
    const std::wstring videos = folder.file(L"пропадёт");
    ASSERT_TRUE(CreateDirectoryW(videos.c_str(), nullptr));
    RegistryStore(kRegistryKey).writeString(L"Videos", videos);
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    ASSERT_TRUE(RemoveDirectoryW(videos.c_str()));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    HWND box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = test::findMessageBox(zelk.id())) != nullptr; },
                                kLimit));
    // The name of today's folder is part of the expected text, built with the same dayFolderName
    // call that the fixture uses to look for recordings.
    EXPECT_EQ(test::messageBoxText(box), L"Не удаётся создать папку за " +
                                             dayFolderName(localTimeNow()) +
                                             L". Выберите другую папку.");
    EXPECT_EQ(test::windowText(box), kAppTitle);
    test::keepPicture(box, L"e2e-failure-box");
    // Answers the box as its OK button would. The panel must then come back with its idle title,
    // ready for the normal exit below.
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    EXPECT_EQ(test::windowText(window), kAppTitle);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Starts ten processes without waiting in between, so that they compete to be the single instance.
// Nine must leave with 0 and one must stay with the only main window.
TEST_F(ZelkExe, TenStartsAtOnceLeaveOneInstance) {
    std::vector<std::unique_ptr<ZelkProcess>> starts;
    for (int i = 0; i < 10; ++i) {
        starts.push_back(std::make_unique<ZelkProcess>(L"--tray"));
    }
    auto running = [&starts] {
        int count = 0;
        for (auto& start : starts) {
            count += start->running() ? 1 : 0;
        }
        return count;
    };
    // The count falls from ten as the losers leave, so the wait ends when exactly one is left. If
    // it drops to zero the wait runs out and the message prints the count.
    EXPECT_TRUE(test::waitUntil([&] { return running() == 1; }, kLimit)) << running();
    int left = running();
    ZelkProcess* survivor = nullptr;
    for (auto& start : starts) {
        if (start->running()) {
            survivor = start.get();
        } else {
            // A limit of 0 only fetches the exit code of a process already seen to have ended.
            EXPECT_EQ(start->waitExit(0), 0);
        }
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(test::mainWindows().size(), 1u);
    // With no survivor there is no window to click, and the expectations above have already
    // failed.
    if (survivor) {
        test::clickButton(test::findMainWindow(), PanelButton::Exit);
        EXPECT_EQ(survivor->waitExit(kLimit), 0);
    }
}

TEST_F(ZelkExe, EndOfTheWindowsSessionFinishesTheRecording) {
    // With the value absent before the start, the 1 read at the end can only have been stored by
    // the program during this session.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRegistryKey, L"AutoUpdateCheck");
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    // TRUE is the answer that lets the logoff go on; a running recording must not veto it.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    DWORD_PTR result = 0;
    // Returns once the window has handled WM_ENDSESSION, or 0 when the limit passes. The checks
    // after it do not wait, so the program has to finish the file and store its settings inside
    // the handler, not later in its message loop.
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                    kLimit, &result));
    // Windows ends the process after WM_ENDSESSION: by then the file is
    // finished and the settings of the exit are stored.
    expectOnePlayableAvi();
    EXPECT_EQ(RegistryStore(kRegistryKey).readDword(L"AutoUpdateCheck"), 1u);
}

// Exit is clicked in the middle of a recording, without stopping it first. The wait for exit code
// 0 comes before the file check, so the AVI is examined only when the process can no longer change
// it.
TEST_F(ZelkExe, ExitDuringARecordingSavesItFirst) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    EXPECT_EQ(test::findMessageBox(zelk.id()), nullptr);
    expectOnePlayableAvi();
}

// WM_CLOSE is sent, not posted, so the three checks after it can follow at once: the window still
// exists, is hidden, and its process runs on.
TEST_F(ZelkExe, TheCloseBoxOnlyHidesTheWindow) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(zelk.running());
    // The tray's left click brings it back.
    PostMessageW(window, kMessageTrayCallback, 1, WM_LBUTTONUP);
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Only the message is sent; the monitors themselves stay as they were. Its arguments are the
// colour depth, 24 bits, and the new size with the width in the low word and the height in the
// high word.
TEST_F(ZelkExe, ADisplayChangeKeepsARecordingOfAMonitorThatStays) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, isStatistics)) << toUtf8(test::windowText(window));
    SendMessageW(window, WM_DISPLAYCHANGE, 24, MAKELPARAM(1920, 1080));
    // The message went out at the first statistics title, so reaching two seconds shows that the
    // recording kept running. The single file at the end shows that it was not split in two by a
    // restart.
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    EXPECT_TRUE(isStatistics(test::windowText(window)));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    expectOnePlayableAvi();
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Moved to a monitor of another scale (the system's WM_DPICHANGED, posted
// here without its suggested rectangle), the frame, the panel's buttons and
// the recording indicator take the scale found for that monitor, and back.
TEST_F(ZelkExe, ADpiChangeRescalesThePanelAndTheOverlays) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const float scaleAt96 = test::programScale();
    // The expected scale comes from the program's own formula, with 144 DPI and the size of the
    // real work area, so the test holds on screens of different sizes.
    const float scaleAt144 = computeUiScale(144, work.right - work.left, work.bottom - work.top);
    // The two scales must lie clearly apart, or the size checks could not tell one from the other:
    // with 1.0 at 96 DPI, the scale at 144 has to exceed 1.2.
    ASSERT_GT(scaleAt144, scaleAt96 * 1.2f);
    auto clientIs = [window](float scale) {
        RECT client;
        GetClientRect(window, &client);
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        return client.right == scaled(kPanelWidth, scale) &&
               client.bottom == scaled(kPanelHeight, scale);
    };
    auto buttonAt = [window](PanelButton id, float scale) {
        // The iterator is dereferenced without a check, so the id passed in must be one that
        // panelButtons() lists.
        const ButtonPlace& place = *std::find_if(panelButtons().begin(), panelButtons().end(),
                                                 [id](const ButtonPlace& p) { return p.id == id; });
        RECT rect;
        GetWindowRect(test::panelButton(window, id), &rect);
        // GetWindowRect gives screen coordinates while the places are relative to the panel. A
        // null source window means the screen, and the RECT is passed as its two corner points.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        return rect.left == scaled(place.x, scale) && rect.top == scaled(place.y, scale) &&
               rect.right - rect.left == scaled(place.width, scale) &&
               rect.bottom - rect.top == scaled(place.height, scale);
    };
    EXPECT_TRUE(clientIs(scaleAt96));

    // Once the window answers again the change is handled, the panel painted.
    auto handled = [window] {
        DWORD_PTR answer = 0;
        return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, kLimit, &answer) != 0;
    };
    PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    ASSERT_TRUE(test::waitUntil([&] { return clientIs(scaleAt144); }, kLimit));
    // The client size can be right while the handler is still placing the buttons. The answer to
    // WM_NULL comes only when the window's thread takes messages again, so the button checks wait
    // for it.
    ASSERT_TRUE(handled());
    EXPECT_TRUE(buttonAt(PanelButton::Monitor, scaleAt144));
    EXPECT_TRUE(buttonAt(PanelButton::Exit, scaleAt144));
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.bottom, work.bottom) << "the frame stays in the work area";
    // On the screen: the panel's light background reaches its new bottom
    // left corner, where the old picture ended long before.
    auto lightAt = [window](int x, int y) {
        // The picture covers the whole window with its frame, so a client point is turned into a
        // screen point and then counted from the window's outer corner. With that corner at (100,
        // 50), a point at (108, 750) on the screen is pixel (8, 700) of the picture.
        RECT outer;
        GetWindowRect(window, &outer);
        POINT point{x, y};
        ClientToScreen(window, &point);
        const WindowPicture picture = captureWindow(window);
        const int px = point.x - outer.left;
        const int py = point.y - outer.top;
        // A point outside the picture counts as not light, so the surrounding wait simply tries
        // again instead of reading past the pixels.
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
            return false;
        }
        const std::uint32_t rgb = picture.at(px, py);
        // Each of the three colour bytes must exceed 180: 0xF0F0F0 gives 240 three times and
        // passes, 0x404040 gives 64 and fails.
        return ((rgb >> 16) & 0xFF) > 180 && ((rgb >> 8) & 0xFF) > 180 && (rgb & 0xFF) > 180;
    };
    EXPECT_TRUE(test::waitUntil(
        [&] { return lightAt(scaled(8, scaleAt144), scaled(676, scaleAt144)); }, kLimit))
        << "the panel was not painted at its new size";
    test::keepPicture(window, L"e2e-dpi-144");

    // A recording's indicator at this scale, then at the first one again.
    test::clickButton(window, PanelButton::Record);
    HWND pill = nullptr;
    auto pillIs = [&pill](float scale) {
        // Looked up anew on each try, because the indicator does not exist until the recording has
        // begun. The order of the conditions matters: the rectangle is read only after
        // GetWindowRect has filled it.
        pill = FindWindowW(L"ZelkIndicator", nullptr);
        RECT rect;
        const PixelSize size = indicatorSize(100, scale);
        return pill && IsWindowVisible(pill) && GetWindowRect(pill, &rect) &&
               rect.right - rect.left == size.width && rect.bottom - rect.top == size.height;
    };
    ASSERT_TRUE(test::waitUntil([&] { return pillIs(scaleAt144); }, kLimit));
    ASSERT_TRUE(waitForTitle(window, isStatistics)) << toUtf8(test::windowText(window));
    PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    // The change back arrives in the middle of a recording. The indicator has to resize while it
    // is showing, and the panel has to follow too, although it is out of sight while the program
    // records.
    EXPECT_TRUE(test::waitUntil([&] { return pillIs(scaleAt96); }, kLimit));
    EXPECT_TRUE(test::waitUntil([&] { return clientIs(scaleAt96); }, kLimit));
    ASSERT_TRUE(handled());
    EXPECT_TRUE(buttonAt(PanelButton::Monitor, scaleAt96));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& t) { return t == kAppTitle; }));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// A Videos value that is relative, empty or no folder is ignored for the
// known Videos folder + "\Зелк"; a valid one is used as it is.
TEST_F(ZelkExe, TheRecordingsFolderComesFromAValidVideosValueOnly) {
    // Pairs a Videos value with whether the program should use it. The text of the folder button
    // reveals which folder was chosen, so no recording is needed.
    const struct {
        std::wstring value;
        bool used;
    } cases[] = {{L"относительная\\папка", false},
                 {L"", false},
                 {folder.file(L"нет такой"), false},
                 {folder.path(), true}};
    for (const auto& c : cases) {
        // Written before the start of this round's process, which then has to pick it up.
        RegistryStore(kRegistryKey).writeString(L"Videos", c.value);
        ZelkProcess zelk;
        HWND window = waitForWindow();
        ASSERT_TRUE(window);
        const std::wstring row =
            test::windowText(test::panelButton(window, PanelButton::OpenFolder));
        if (c.used) {
            EXPECT_EQ(row, L"Открыть папку " + c.value);
        } else {
            EXPECT_TRUE(endsWith(row, L"\\Зелк")) << toUtf8(row);
            // Searching for an empty string succeeds at position 0, so the check that the rejected
            // value is absent would fail for the empty case.
            if (!c.value.empty()) {
                EXPECT_EQ(row.find(c.value), std::wstring::npos) << toUtf8(row);
            }
        }
        test::clickButton(window, PanelButton::Exit);
        // The instance must be gone before the next round, or the next start would hand over to it
        // and the new value would go untested.
        EXPECT_EQ(zelk.waitExit(kLimit), 0);
    }
}

// The quality menu and the sound switch change the settings in memory; the
// exit writes them.
TEST_F(ZelkExe, MenuAndSwitchChoicesAreSavedAtExit) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    HWND quality = test::panelButton(window, PanelButton::Quality);
    HWND sound = test::panelButton(window, PanelButton::Sound);
    // These texts match the Quality 3 and Sound 0 that SetUp stored. They are the starting point
    // that makes the later changes visible.
    EXPECT_EQ(test::windowText(quality), L"Качество AVI  ·  720p  ·  15 к/с");
    EXPECT_EQ(test::windowText(sound), L"Звук компьютера Выкл.");

    test::clickButton(window, PanelButton::Sound);
    // waitForTitle reads the text of the window it is given, so it serves for a button as well as
    // for the main window.
    EXPECT_TRUE(
        waitForTitle(sound, [](const std::wstring& t) { return t == L"Звук компьютера Вкл."; }));

    test::clickButton(window, PanelButton::Quality);
    HWND menu = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&menu] {
            menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
        },
        kLimit));
    // The menu's own loop reads the keys of the window's thread: the first
    // Down selects the first entry.
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
    // Confirms the entry that Down selected. The first entry is the one stored as Quality 0 and
    // shown as MP4, 1080p, 30 к/с, which the button's text and the registry check below confirm.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(waitForTitle(quality, [](const std::wstring& t) {
        return t == L"Качество MP4  ·  1080p  ·  30 к/с";
    })) << toUtf8(test::windowText(quality));

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    RegistryStore store(kRegistryKey);
    EXPECT_EQ(store.readDword(L"Quality"), 0u);
    EXPECT_EQ(store.readDword(L"Sound"), 1u);
}

// A window of an older version's class, as that version would leave it.
class OlderVersionWindow {
public:
    // Registers the class in the test's own process and creates a window that is never shown,
    // since WS_OVERLAPPED does not include WS_VISIBLE. Failures are not reported here: get() is
    // then null, and the test checks for that.
    OlderVersionWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ZelkRecorderWindow.1.21";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"ZelkRecorderWindow.1.21", L"Зелк", WS_OVERLAPPED, 0, 0, 100,
                                  100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~OlderVersionWindow() {
        // The window goes first, because UnregisterClassW fails while a window of the class
        // exists. DestroyWindow works only on the thread that created the window, so the object
        // must end on the thread that made it.
        DestroyWindow(window_);
        UnregisterClassW(L"ZelkRecorderWindow.1.21", GetModuleHandleW(nullptr));
    }
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// The older instance may hold a single-instance mutex of its own: the one
// name that every version before this one held, or a versioned one. Either
// way this version says so in its box (a shared name would have it wait for
// a window of its own version and leave silently).
TEST_F(ZelkExe, AnOlderVersionBlocksTheStart) {
    const struct {
        const char* what;
        const wchar_t* mutex;
    } cases[] = {
        {"no mutex", nullptr},
        {"the unversioned mutex", L"Local\\ZelkRecorder.1"},
        {"a versioned mutex", L"Local\\ZelkRecorder.1.21"},
    };
    for (const auto& c : cases) {
        // Window and mutex live for one round of the loop, so a case does not inherit them from
        // the one before.
        OlderVersionWindow older;
        ASSERT_TRUE(older.get());
        UniqueHandle mutex(c.mutex ? CreateMutexW(nullptr, TRUE, c.mutex) : nullptr);
        // Passes when the case asks for no mutex; otherwise the handle must have been created.
        ASSERT_TRUE(!c.mutex || mutex) << c.what;
        ZelkProcess silent(L"--tray");
        // A tray start must give way without a box: a box would keep the process open until the
        // limit, and waitExit would return -1.
        EXPECT_EQ(silent.waitExit(kLimit), 0) << c.what;
        ZelkProcess zelk;
        HWND box = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (box = test::findMessageBox(zelk.id())) != nullptr; }, kLimit))
            << c.what;
        EXPECT_EQ(test::messageBoxText(box), kMessageOlderVersion) << c.what;
        EXPECT_EQ(test::windowText(box), kAppTitle);
        SendMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(zelk.waitExit(kLimit), 0) << c.what;
        EXPECT_TRUE(test::mainWindows().empty());
    }
}

// Unlike the plain second start, which hands over and leaves, a start with --updated made while
// the old instance runs must outlast it and open its own window.
TEST_F(ZelkExe, AnUpdatedStartWaitsForTheOldInstanceToLeave) {
    ZelkProcess old;
    HWND oldWindow = waitForWindow();
    ASSERT_TRUE(oldWindow);
    ZelkProcess updated(L"--updated");
    // The old instance leaves within the five seconds the new one waits.
    test::clickButton(oldWindow, 14);
    EXPECT_EQ(old.waitExit(kLimit), 0);
    HWND window = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            window = test::findMainWindow();
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            // The window has to belong to the new process, so that one left by the old instance
            // cannot satisfy the wait.
            return window && pid == updated.id() && IsWindowVisible(window);
        },
        kLimit));
    EXPECT_TRUE(updated.running());
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(updated.waitExit(kLimit), 0);
}

}  // namespace
}  // namespace zelk
