#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/known_folder_win32.h"
#include "base/local_time.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "overlays/indicator_placement.h"
#include "overlays/notice_layout.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "tests/support/temp_folder.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"
#include "ui/soft_shadow.h"

namespace zelk {
namespace {

// The global keys, the indicator and the notice of the real program, driven
// with SendInput as a user's keyboard and mouse would.
class ZelkKeysAndOverlays : public ZelkExe {
protected:
    void SetUp() override {
        ZelkExe::SetUp();
        RegistryStore store(kRegistryKey);
        store.writeDword(L"KeySounds", 0);
        store.writeDword(L"AutoCopy", 0);
        DeleteFileW(hotkeysFile().c_str());
    }

    void TearDown() override {
        ZelkExe::TearDown();
        // The other tests of the prefix expect the default keys.
        DeleteFileW(hotkeysFile().c_str());
    }

    static std::wstring hotkeysFile() {
        return knownFolderPath(FOLDERID_LocalAppData, 0) + L"\\Zelk\\hotkeys-1.2.ini";
    }

    static bool fourSeconds(const std::wstring& title) {
        return isStatistics(title) && title.compare(3, 8, L"00:00:04") >= 0;
    }
    static bool isIdle(const std::wstring& title) { return title == kAppTitle; }

    std::size_t recordingCount() {
        const std::filesystem::path day =
            test::toPath(folder.path()) / test::toPath(dayFolderName(localTimeNow()));
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(day, error)) {
            count += entry.path().extension() == ".avi" ? 1 : 0;
        }
        return count;
    }

    static HWND visibleWindowOfClass(const wchar_t* name) {
        HWND window = FindWindowW(name, nullptr);
        return window && IsWindowVisible(window) ? window : nullptr;
    }

    // A recording started and stopped by one key, each press acting once: a
    // second firing of the stop press would start a new recording.
    void startAndStopWith(HWND window, WORD virtualKey, std::initializer_list<WORD> modifiers) {
        const std::size_t before = recordingCount();
        test::pressKey(virtualKey, modifiers);
        ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
        test::pressKey(virtualKey, modifiers);
        ASSERT_TRUE(waitForTitle(window, isIdle)) << toUtf8(test::windowText(window));
        EXPECT_FALSE(waitForTitle(window, isStatistics, 1500)) << "the stop press fired twice";
        EXPECT_EQ(recordingCount(), before + 1);
    }
};

TEST_F(ZelkKeysAndOverlays, TheStartKeyAndTheFallbackKeyStartAndStopOncePerPress) {
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    // In the tray, as between games.
    SendMessageW(window, WM_CLOSE, 0, 0);
    // The default key: backslash alone, for Start and Stop.
    startAndStopWith(window, VK_OEM_5, {});
    // The saved recording is announced in the corner of the screen.
    HWND notice = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&notice] { return (notice = visibleWindowOfClass(L"ZelkNotice16")) != nullptr; }, kLimit));
    EXPECT_EQ(test::windowText(notice), L"Зелк — Уведомление");
    EXPECT_FALSE(IsWindowVisible(window)) << "a key press never brings the panel out of the tray";
    EXPECT_NE(GetForegroundWindow(), notice);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The card: the window less the margin that a layered notice keeps for
    // its shadow.
    const int margin = (GetWindowLongW(notice, GWL_EXSTYLE) & WS_EX_LAYERED)
                           ? shadowMargin(ShadowLook{}, test::programScale())
                           : 0;
    RECT placed;
    GetWindowRect(notice, &placed);
    InflateRect(&placed, -margin, -margin);
    EXPECT_LE(placed.right, work.right);
    EXPECT_GT(placed.left, (work.left + work.right) / 2);
    EXPECT_EQ(placed.right - placed.left, scaledPixels(kNoticeWidthUnits, test::programScale()));
    test::keepPicture(notice, L"e2e-notice-saved", kNoticeBackground);
    // Its close cross (top right, 360 units wide) hides it.
    const int width = placed.right - placed.left;
    PostMessageW(notice, WM_LBUTTONUP, 0,
                 MAKELPARAM(margin + width * 331 / 360, margin + width * 26 / 360));
    EXPECT_TRUE(test::waitUntil([notice] { return !IsWindowVisible(notice); }, kLimit));

    startAndStopWith(window, VK_F9, {VK_CONTROL, VK_SHIFT});
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

TEST_F(ZelkKeysAndOverlays, TheIndicatorShowsWhereTheSettingsSayMovesWhenDraggedAndAClickStops) {
    RegistryStore(kRegistryKey).writeDword(L"IslandPos", 4);
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(visibleWindowOfClass(L"ZelkIndicator"), nullptr);
    test::clickButton(window, PanelButton::Record);
    HWND pill = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&pill] { return (pill = visibleWindowOfClass(L"ZelkIndicator")) != nullptr; }, kLimit));
    EXPECT_EQ(test::windowText(pill), L"Зелк — Индикатор записи");
    EXPECT_TRUE(GetWindowLongW(pill, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_TRUE(GetWindowLongW(pill, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));

    // Bottom right of the work area, the program's own scale applied.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const float scale = computeUiScale(dpi, work.right - work.left, work.bottom - work.top);
    const PixelSize size = indicatorSize(100, scale);
    const PixelPoint corner =
        indicatorPlacement({work.left, work.top, work.right, work.bottom}, size, 4, 500, 0, scale);
    RECT placed;
    GetWindowRect(pill, &placed);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    EXPECT_EQ(placed.right - placed.left, size.width);
    EXPECT_EQ(placed.bottom - placed.top, size.height);
    test::keepPicture(pill, L"e2e-indicator-recording");

    // A drag moves the pill and stores its place; the recording goes on.
    // (Under Wine injected moves do not reliably reach a window that holds
    // the mouse capture, so the pill gets the messages a drag produces.)
    const int x = (placed.left + placed.right) / 2;
    const int y = (placed.top + placed.bottom) / 2;
    const LPARAM pressPoint = MAKELPARAM(x - placed.left, y - placed.top);
    test::pointAt(x, y);
    PostMessageW(pill, WM_LBUTTONDOWN, MK_LBUTTON, pressPoint);
    PostMessageW(pill, WM_MOUSEMOVE, MK_LBUTTON,
                 MAKELPARAM(x - 40 - placed.left, y - 30 - placed.top));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            RECT now;
            GetWindowRect(pill, &now);
            return now.left != placed.left;
        },
        kLimit));
    PostMessageW(pill, WM_LBUTTONUP, 0, pressPoint);
    RegistryStore store(kRegistryKey);
    ASSERT_TRUE(test::waitUntil([&store] { return store.readDword(L"IslandPos") == 5u; }, kLimit));
    RECT dragged;
    GetWindowRect(pill, &dragged);
    EXPECT_EQ(dragged.left, placed.left - 40);
    EXPECT_EQ(dragged.top, placed.top - 30);
    const int freeWidth = (work.right - work.left) - size.width;
    const int freeHeight = (work.bottom - work.top) - size.height;
    EXPECT_EQ(store.readDword(L"IslandX"),
              static_cast<DWORD>(MulDiv(dragged.left - work.left, 1000, freeWidth)));
    EXPECT_EQ(store.readDword(L"IslandY"),
              static_cast<DWORD>(MulDiv(dragged.top - work.top, 1000, freeHeight)));
    ASSERT_TRUE(waitForTitle(window, fourSeconds)) << toUtf8(test::windowText(window));

    // A click of the mouse on it stops the recording.
    test::pointAt((dragged.left + dragged.right) / 2, (dragged.top + dragged.bottom) / 2);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
    ASSERT_TRUE(waitForTitle(window, isIdle)) << toUtf8(test::windowText(window));
    EXPECT_EQ(recordingCount(), 1u);
    // It lingers with the check mark a moment after the save, then goes.
    if (IsWindowVisible(pill)) {
        test::keepPicture(pill, L"e2e-indicator-saved");
    }
    EXPECT_TRUE(test::waitUntil([pill] { return !IsWindowVisible(pill); }, kLimit));
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// Quiet: the save is reported neither by a notice nor by a lingering pill.
TEST_F(ZelkKeysAndOverlays, QuietLeavesNoNoticeAndNoLingeringIndicator) {
    RegistryStore(kRegistryKey).writeDword(L"Quiet", 1);
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    test::clickButton(window, PanelButton::Record);
    HWND pill = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&pill] { return (pill = visibleWindowOfClass(L"ZelkIndicator")) != nullptr; }, kLimit));
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::clickButton(window, PanelButton::Record);
    ASSERT_TRUE(waitForTitle(window, isIdle)) << toUtf8(test::windowText(window));
    // Without Quiet the pill stays 1.9 s after the save.
    EXPECT_TRUE(test::waitUntil([pill] { return !IsWindowVisible(pill); }, 500));
    EXPECT_FALSE(
        test::waitUntil([] { return visibleWindowOfClass(L"ZelkNotice16") != nullptr; }, 1500));
    EXPECT_EQ(recordingCount(), 1u);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

// A hotkeys file edited by hand: a value that the key capture would refuse
// falls back to the backslash and never takes its key from other programs.
TEST_F(ZelkKeysAndOverlays, TheHotkeysFileGivesOnlyAllowedKeys) {
    const struct {
        const wchar_t* start;
        const wchar_t* stop;
        const wchar_t* startField;
        const wchar_t* stopField;
    } cases[] = {
        {L"65", L"13", L"Старт \\", L"Стоп \\"},   // plain A and Enter
        {L"119", L"-1", L"Старт F8", L"Стоп \\"},  // F8 is a Start key
    };
    const std::wstring file = hotkeysFile();
    CreateDirectoryW(file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
    for (const auto& c : cases) {
        ASSERT_TRUE(WritePrivateProfileStringW(L"Hotkeys", L"Start", c.start, file.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"Hotkeys", L"Stop", c.stop, file.c_str()));
        ZelkProcess zelk;
        HWND window = waitForWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(test::windowText(test::panelButton(window, PanelButton::StartKey)), c.startField)
            << toUtf8(c.start);
        EXPECT_EQ(test::windowText(test::panelButton(window, PanelButton::StopKey)), c.stopField)
            << toUtf8(c.stop);
        // Other programs keep plain A and Enter.
        EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_NOREPEAT, 'A'));
        EXPECT_TRUE(RegisterHotKey(nullptr, 2, MOD_NOREPEAT, VK_RETURN));
        UnregisterHotKey(nullptr, 1);
        UnregisterHotKey(nullptr, 2);
        test::clickButton(window, PanelButton::Exit);
        EXPECT_EQ(zelk.waitExit(kLimit), 0);
    }
}

TEST_F(ZelkKeysAndOverlays, ACapturedKeyIsStoredAndABusyOneRefused) {
    // Another program holds F7.
    ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_NOREPEAT, VK_F7));
    ZelkProcess zelk;
    HWND window = waitForWindow();
    ASSERT_TRUE(window);
    SetForegroundWindow(window);
    ASSERT_TRUE(test::waitUntil([window] { return GetForegroundWindow() == window; }, kLimit));
    HWND startButton = test::panelButton(window, PanelButton::StartKey);
    EXPECT_EQ(test::windowText(startButton), L"Старт \\");
    test::clickButton(window, PanelButton::StartKey);
    ASSERT_TRUE(test::waitUntil(
        [startButton] { return test::windowText(startButton) == L"Старт Нажмите…"; }, kLimit));
    // While a key is captured nothing is registered: the backslash is free.
    ASSERT_TRUE(RegisterHotKey(nullptr, 2, MOD_NOREPEAT, VK_OEM_5));
    UnregisterHotKey(nullptr, 2);

    // Ctrl + F12 is not allowed and F7 is taken: the capture goes on, and the
    // key that ends it is F8 (the keys are handled in order).
    test::pressKey(VK_F12, {VK_CONTROL});
    test::pressKey(VK_F7);
    test::pressKey(VK_F8);
    ASSERT_TRUE(test::waitUntil(
        [startButton] { return test::windowText(startButton) == L"Старт F8"; }, kLimit))
        << toUtf8(test::windowText(startButton));
    EXPECT_EQ(GetPrivateProfileIntW(L"Hotkeys", L"Start", 0, hotkeysFile().c_str()), 119);
    EXPECT_EQ(GetPrivateProfileIntW(L"Hotkeys", L"Stop", 0, hotkeysFile().c_str()), 220);
    UnregisterHotKey(nullptr, 1);

    // F8 now starts and the backslash stops.
    test::pressKey(VK_F8);
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));
    test::pressKey(VK_OEM_5);
    ASSERT_TRUE(waitForTitle(window, isIdle)) << toUtf8(test::windowText(window));
    EXPECT_EQ(recordingCount(), 1u);
    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

}  // namespace
}  // namespace zelk
