#include "app/replay_bar_win32.h"

#include <windows.h>

#include <system_error>
#include <thread>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/indicator_win32.h"
#include "app/later_hooks.h"
#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "input/key_codes.h"
#include "overlays/replay_bar_layout.h"
#include "overlays/replay_bar_paint_win32.h"
#include "replay/replay.h"
#include "ui/controller_texts.h"
#include "ui/panel_render_win32.h"
#include "ui/process_values.h"

// The replay buffer as the user switches it: the question, the thread that
// keeps the last minute, the save key while it runs, and the bar at the top
// of the monitor that shows the buffered time, saves on a left click and
// switches the buffer off on a right click. The bar stays out of captures.
namespace zelk {

namespace {

constexpr wchar_t kReplayBarClass[] = L"ZelkReplay";

struct ReplayBuffer {
    Replay block;
    std::thread thread;
    bool keyRegistered = false;
    bool asking = false;  // the question is open
    HWND bar = nullptr;
    Rect home;  // the bar's place when no indicator covers it
    std::int32_t lastShownSeconds = -1;
};

ReplayBuffer buffer;

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

bool canStart() {
    const AppContext& ctx = app();
    return ctx.state == AppState::Idle && !ctx.exiting && !buffer.thread.joinable();
}

bool haveMonitorAndFolder() {
    return !app().monitors.empty() && !recordingsFolder.empty();
}

LRESULT CALLBACK replayBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            wchar_t title[kReplayBarTitleLength + 1] = {};
            GetWindowTextW(window, title, kReplayBarTitleLength + 1);
            const float scale = uiScale;
            paintBuffered(dc, 0, 0, client.right, client.bottom, scale, [&](Gdiplus::Graphics& g) {
                paintReplayBar(g, title, client.right / scale, client.bottom / scale);
            });
            EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONUP:
            requestReplaySave();
            return 0;
        case WM_RBUTTONUP:
        case WM_CLOSE:
            PostMessageW(mainWindow(), kMessageReplayBarClosed, 0, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The pill at its home place, hidden until the first update shows it.
void createBar(const Rect& monitor) {
    buffer.home = replayBarHome(monitor, uiScale);
    const int width = buffer.home.width();
    const int height = buffer.home.height();
    buffer.bar = createOverlayWindow(kReplayBarClass, kReplayBarInitialTitle, replayBarProc,
                                     IDC_HAND, 0, width, height);
    if (!buffer.bar) {
        return;
    }
    setRoundWindowRegion(buffer.bar, width, height, height, false);
    excludeFromCapture(buffer.bar);
    SetWindowPos(buffer.bar, HWND_TOPMOST, buffer.home.left, buffer.home.top, 0, 0,
                 SWP_NOACTIVATE | SWP_NOSIZE);
}

void startReplay() {
    AppContext& ctx = app();
    if (buffer.asking || !canStart()) {
        return;
    }
    // Without a folder a save would land in a day folder at the root of
    // the current drive.
    if (!haveMonitorAndFolder()) {
        showMainWindow();
        MessageBoxW(mainWindow(), kMessageCheckMonitorAndFolder, kAppTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    buffer.asking = true;
    const int answer = MessageBoxW(mainWindow(), kReplayQuestion, kAppTitle,
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    buffer.asking = false;
    // The world may have changed while the question was open.
    if (answer != IDYES || !canStart() || !haveMonitorAndFolder()) {
        return;
    }
    const Rect monitor = ctx.monitors[ctx.selectedMonitor].rect;
    Settings settings;
    settings.eco = ctx.settings.eco;
    settings.adaptive = ctx.settings.adaptive;
    settings.monitorRect = monitor;
    settings.saveFolder = recordingsFolder;
    settings.sound = ctx.settings.sound;
    settings.mic = ctx.settings.mic;
    settings.cursor = ctx.settings.cursor;
    // Eco mode makes the replay smaller, not its capture compatible.
    settings.compatibleCapture = ctx.settings.compatibleCapture;
    settings.hardware = ctx.settings.hardware;
    settings.mask = ctx.settings.mask;

    createBar(monitor);
    buffer.keyRegistered =
        RegisterHotKey(mainWindow(), kHotkeyIdReplaySave, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT,
                       virtualKeyOf(kReplaySaveKey)) != FALSE;
    buffer.block.reset();
    buffer.lastShownSeconds = -1;
    hooks::updateReplayBar();
    const WindowHandle window = ctx.mainWindow;
    try {
        buffer.thread = std::thread([settings, window] { buffer.block.run(settings, window); });
    } catch (const std::system_error&) {
        hooks::stopReplayBuffer();
    }
    refreshUi();
}

}  // namespace

void requestReplaySave() {
    if (buffer.thread.joinable()) {
        buffer.block.requestSave();
    }
}

namespace hooks {

bool replayRuns() {
    return buffer.thread.joinable();
}

void toggleReplayBuffer() {
    if (replayRuns()) {
        stopReplayBuffer();
        refreshUi();
        return;
    }
    startReplay();
}

void stopReplayBuffer() {
    buffer.block.replayStop = true;
    if (buffer.thread.joinable()) {
        buffer.thread.join();
    }
    if (buffer.keyRegistered) {
        UnregisterHotKey(mainWindow(), kHotkeyIdReplaySave);
        buffer.keyRegistered = false;
    }
    if (buffer.bar) {
        DestroyWindow(buffer.bar);
        buffer.bar = nullptr;
    }
    buffer.block.replayBuffered = 0;
}

void updateReplayBar() {
    HWND bar = buffer.bar;
    if (!bar) {
        return;
    }
    const std::int32_t top = replayBarTop(buffer.home, visibleIndicatorRect(), uiScale);
    RECT placed;
    GetWindowRect(bar, &placed);
    if (placed.top != top) {
        SetWindowPos(bar, HWND_TOPMOST, buffer.home.left, top, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
    }
    const std::int32_t seconds = replayBarSeconds(buffer.block.replayBuffered.load());
    if (seconds == buffer.lastShownSeconds && IsWindowVisible(bar)) {
        return;
    }
    buffer.lastShownSeconds = seconds;
    SetWindowTextW(bar, replayBarText(seconds, buffer.keyRegistered).c_str());
    InvalidateRect(bar, nullptr, FALSE);
    ShowWindow(bar, SW_SHOWNOACTIVATE);
}

std::wstring takeSavedReplayPath() {
    return buffer.block.takeSavedPath();
}

std::wstring takeReplaySaveFailure() {
    return buffer.block.takeSaveFailure();
}

bool replayEndedByItself() {
    return buffer.thread.joinable() && buffer.block.replayEnded.load();
}

std::wstring replayError() {
    return buffer.thread.joinable() ? std::wstring() : buffer.block.replayError;
}

}  // namespace hooks
}  // namespace zelk
