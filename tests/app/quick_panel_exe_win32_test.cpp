#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "input/key_codes.h"
#include "input/key_press_record.h"
#include "library/catalogue.h"
#include "library/catalogue_disk.h"
#include "settings/registry_store_win32.h"
#include "tests/app/zelk_driver_win32.h"
#include "tests/app/zelk_exe_fixture_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_model.h"
#include "ui/quick_panel_model.h"
#include "ui/soft_shadow.h"

namespace zelk {
namespace {

constexpr wchar_t kQuickPanelClass[] = L"ZelkPanel14";

// The quick panel of the real program, opened with its key and driven with
// the keyboard and the mouse as a user would.
class QuickPanelExe : public ZelkExe {
protected:
    void SetUp() override {
        ZelkExe::SetUp();
        RegistryStore store(kRegistryKey);
        store.writeDword(L"KeySounds", 0);
        store.writeDword(L"AutoCopy", 0);
        store.writeDword(L"AutoCompress", 0);
    }

    static float programScale() { return test::programScale(); }

    // The first quick-panel key that registers (no other program holds it
    // here). A second press within the key's refractory time counts as a
    // bounce of the first: the test presses no faster than a hand can.
    void pressQuickKey() {
        test::waitUntil(
            [this] { return GetTickCount() - lastQuickPress_ > kHotkeyRefractoryMs + 50; }, 1000);
        test::pressKey('Z', {VK_MENU});
        lastQuickPress_ = GetTickCount();
    }

    static HWND visiblePanel() {
        HWND panel = FindWindowW(kQuickPanelClass, nullptr);
        return panel && IsWindowVisible(panel) ? panel : nullptr;
    }

    HWND openPanel() {
        // Keys typed while no window is active reach nobody under Wine: the
        // window that was under the panel takes the activation back first.
        test::waitUntil(
            [] {
                HWND foreground = GetForegroundWindow();
                return foreground && foreground != FindWindowW(kQuickPanelClass, nullptr);
            },
            5000);
        HWND panel = nullptr;
        pressQuickKey();
        test::waitUntil([&panel] { return (panel = visiblePanel()) != nullptr; }, kLimit);
        // Keys reach it once it is the foreground window.
        test::waitUntil([&panel] { return GetForegroundWindow() == panel; }, 5000);
        return panel;
    }

    // Pixels from the window's edge to the card: a layered panel keeps a
    // margin round it for its shadow.
    static int margin(HWND panel) {
        const bool layered = (GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
        return layered ? shadowMargin(ShadowLook{}, programScale()) : 0;
    }

    // The card on the screen.
    static RECT cardOf(HWND panel) {
        RECT rect;
        GetWindowRect(panel, &rect);
        const int m = margin(panel);
        return RECT{rect.left + m, rect.top + m, rect.right - m, rect.bottom - m};
    }

    // The panel has painted its dark background (a picture taken earlier
    // shows the desktop behind it).
    static bool waitPainted(HWND panel) {
        return test::waitUntil(
            [panel] {
                const POINT point = screenPoint(panel, 8, 200);
                HDC screen = GetDC(nullptr);
                const COLORREF colour = GetPixel(screen, point.x, point.y);
                ReleaseDC(nullptr, screen);
                return colour == RGB(0x11, 0x11, 0x15);
            },
            kLimit);
    }

    static bool waitHidden(HWND panel) {
        return test::waitUntil([panel] { return !IsWindowVisible(panel); }, kLimit);
    }

    static int height(HWND panel) {
        const RECT card = cardOf(panel);
        return card.bottom - card.top;
    }

    DWORD lastQuickPress_ = GetTickCount() - 1000;

    // The screen point of a logical point of the card.
    static POINT screenPoint(HWND panel, int x, int y) {
        const RECT card = cardOf(panel);
        return POINT{card.left + scaled(x, programScale()), card.top + scaled(y, programScale())};
    }

    static void clickAt(POINT point) { test::clickAt(point.x, point.y); }

    // A recording file of `bytes` bytes under the recordings folder, written
    // `hoursAgo` hours ago.
    std::wstring makeRecording(const std::wstring& relative, int hoursAgo,
                               std::size_t bytes = 4096) {
        const std::wstring path = folder.path() + L"\\" + relative;
        const std::size_t slash = path.find_last_of(L'\\');
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << toUtf8(path);
        const std::vector<char> data(bytes, 'x');
        DWORD written = 0;
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER when{{now.dwLowDateTime, now.dwHighDateTime}};
        when.QuadPart -= static_cast<ULONGLONG>(hoursAgo) * 36'000'000'000ULL;
        const FILETIME stamp{when.LowPart, when.HighPart};
        SetFileTime(file, &stamp, &stamp, &stamp);
        CloseHandle(file);
        return path;
    }
};

TEST_F(QuickPanelExe, ItsKeyListsTheNewestRecordingsAndCtrlCCopiesTheChosenOne) {
    // Written in another order than their names sort; a partial file and a
    // nearly empty one are no recordings.
    const std::wstring second = makeRecording(L"2026-12-01\\Зелк 2026-12-01 10-00-00.mp4", 3);
    const std::wstring newest = makeRecording(L"2026-11-20\\Зелк 2026-11-20 09-00-00.avi", 1);
    makeRecording(L"2026-12-02\\Зелк 2026-12-02 10-00-00.mp4", 5);
    makeRecording(L"Зелк 2026-10-01 08-00-00 (2).mp4", 7);
    makeRecording(L"Зелк 2026-09-01 08-00-00.mp4", 9);
    makeRecording(L"2026-12-03\\Зелк 2026-12-03 10-00-00.partial.mp4", 0);
    makeRecording(L"2026-12-03\\Зелк 2026-12-03 11-00-00.mp4", 0, 100);
    std::vector<RecentRecording> recent =
        refreshRecentRecordings(platformCatalogueDisk(), folder.path(), RecentFilter{});
    ASSERT_EQ(recent.size(), 4u);
    ASSERT_EQ(recent[0].path, newest);
    ASSERT_EQ(recent[1].path, second);
    test::emptyClipboard();

    ZelkProcess zelk;
    ASSERT_TRUE(zelk.started());
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    HWND panel = openPanel();
    ASSERT_NE(panel, nullptr) << "the quick-panel key opens the panel";
    EXPECT_EQ(test::windowText(panel), L"Зелк — Быстрая панель");
    EXPECT_EQ(height(panel), scaled(quickPanelHeight(4), programScale()));
    EXPECT_EQ(height(panel), scaled(588, programScale()));
    const RECT rect = cardOf(panel);
    EXPECT_EQ(rect.right - rect.left, scaled(396, programScale()));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(rect.left, work.left + scaled(18, programScale()));
    EXPECT_EQ(rect.top, work.top + scaled(18, programScale()));
    EXPECT_TRUE(waitPainted(panel));
    test::keepPicture(panel, L"e2e-quick-panel-four");

    // Ctrl + C without a focus copies the newest recording and closes the panel.
    test::pressKey('C', {VK_CONTROL});
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardFile() == newest; }, kLimit))
        << toUtf8(test::clipboardFile());
    EXPECT_TRUE(waitHidden(panel));

    // Tab walks 1 … 6, passes over 7 to 9 and reaches the entries: eleven
    // steps land on the second entry, whose file Ctrl + C copies.
    test::emptyClipboard();
    ASSERT_EQ(openPanel(), panel);
    for (int i = 0; i < 11; ++i) {
        test::pressKey(VK_TAB);
    }
    test::pressKey('C', {VK_CONTROL});
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardFile() == second; }, kLimit))
        << toUtf8(test::clipboardFile());
    EXPECT_TRUE(waitHidden(panel));

    // Esc closes it.
    ASSERT_EQ(openPanel(), panel);
    test::pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitHidden(panel)) << "Esc hides the panel";

    // A click outside it closes it too (far from the main window and the panel).
    ASSERT_EQ(openPanel(), panel);
    clickAt(POINT{work.right - 20, work.bottom - 20});
    EXPECT_TRUE(waitHidden(panel)) << "a click outside hides the panel";

    // A recording that vanished meanwhile: its click rebuilds the list and
    // the panel stays open, one row shorter.
    ASSERT_EQ(openPanel(), panel);
    ASSERT_TRUE(DeleteFileW(newest.c_str()));
    ASSERT_TRUE(DeleteFileW(second.c_str()));
    ASSERT_TRUE(DeleteFileW(recent[2].path.c_str()));
    clickAt(screenPoint(panel, 100, 273));  // the label of the first entry: open
    EXPECT_TRUE(test::waitUntil(
        [&] { return height(panel) == scaled(quickPanelHeight(2), programScale()); }, kLimit))
        << height(panel);
    EXPECT_TRUE(IsWindowVisible(panel));
    EXPECT_TRUE(waitPainted(panel));
    test::keepPicture(panel, L"e2e-quick-panel-rebuilt");
    test::pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitHidden(panel));

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
}

TEST_F(QuickPanelExe, ItsRecordTileStartsAndStopsARecording) {
    ZelkProcess zelk;
    ASSERT_TRUE(zelk.started());
    HWND window = waitForWindow();
    ASSERT_NE(window, nullptr);
    HWND panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(height(panel), scaled(460, programScale())) << "no recordings yet";
    EXPECT_TRUE(waitPainted(panel));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    test::pointAt(work.right - 20, work.bottom - 20);
    const WindowPicture away = test::keepPicture(panel, L"e2e-quick-panel-empty");

    // The pointer on the record tile changes its pixels; off the panel they
    // come back.
    const POINT tile = screenPoint(panel, 200, 98);
    test::pointAt(tile.x, tile.y);
    EXPECT_TRUE(
        test::waitUntil([&] { return differingPixels(captureWindow(panel), away) > 100; }, kLimit))
        << "the pointer on the record tile changed no pixel";
    test::keepPicture(panel, L"e2e-quick-panel-hovered");
    test::pointAt(work.right - 20, work.bottom - 20);
    EXPECT_TRUE(
        test::waitUntil([&] { return differingPixels(captureWindow(panel), away) == 0; }, kLimit))
        << "the tile kept its hover after the pointer left";

    // A click on the shadow beside the card is a click outside it.
    if (margin(panel) > 0) {
        const RECT card = cardOf(panel);
        clickAt(POINT{card.left - margin(panel) / 2, (card.top + card.bottom) / 2});
        EXPECT_TRUE(waitHidden(panel)) << "a click on the shadow hides the panel";
        ASSERT_EQ(openPanel(), panel);
        EXPECT_TRUE(waitPainted(panel));
    }

    // "Настройки записи" at y 397 of the empty panel shows the main window.
    ShowWindow(window, SW_HIDE);
    clickAt(screenPoint(panel, 100, 397 + 23));
    EXPECT_TRUE(waitHidden(panel));
    EXPECT_TRUE(test::waitUntil([window] { return IsWindowVisible(window) != FALSE; }, kLimit));

    ASSERT_EQ(openPanel(), panel);
    clickAt(screenPoint(panel, 200, 98));
    EXPECT_TRUE(waitHidden(panel)) << "the panel hides before it starts the recording";
    ASSERT_TRUE(waitForTitle(window, twoSeconds)) << toUtf8(test::windowText(window));

    // While recording the same tile stops; the running file is not listed.
    ASSERT_EQ(openPanel(), panel);
    EXPECT_EQ(height(panel), scaled(460, programScale()));
    EXPECT_TRUE(waitPainted(panel));
    test::keepPicture(panel, L"e2e-quick-panel-recording");
    clickAt(screenPoint(panel, 200, 98));
    ASSERT_TRUE(waitForTitle(window, [](const std::wstring& title) { return title == kAppTitle; }))
        << toUtf8(test::windowText(window));
    expectOnePlayableAvi();

    // The saved recording is the panel's one entry now.
    ASSERT_EQ(openPanel(), panel);
    EXPECT_EQ(height(panel), scaled(quickPanelHeight(1), programScale()));

    // While idle the source tiles switch the settings and the panel stays:
    // the sound on, the microphone on and off again, as stored at the exit.
    const POINT sound = screenPoint(panel, 100, 170);
    const POINT mic = screenPoint(panel, 290, 170);
    for (POINT tile : {sound, mic, mic}) {
        clickAt(tile);
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
        EXPECT_TRUE(IsWindowVisible(panel));
    }
    test::pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitHidden(panel));

    test::clickButton(window, PanelButton::Exit);
    EXPECT_EQ(zelk.waitExit(kLimit), 0);
    RegistryStore store(kRegistryKey);
    EXPECT_EQ(store.readDword(L"Sound"), 1u);
    EXPECT_EQ(store.readDword(L"Mic"), 0u);
}

}  // namespace
}  // namespace zelk
