#include "app/replay_bar_win32.h"

#include <system_error>

#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "input/key_codes.h"
#include "overlays/replay_bar_layout.h"
#include "overlays/replay_bar_paint_win32.h"
#include "ui/controller_texts.h"
#include "ui/panel_render_win32.h"

namespace zelk {

namespace {

constexpr wchar_t kReplayBarClass[] = L"ZelkReplay";

}  // namespace

bool ReplayBuffer::canStart() {
    const ControllerFlags flags = host_.flags();
    return flags.state == AppState::Idle && !flags.exiting && !thread_.joinable();
}

bool ReplayBuffer::haveMonitorAndFolder() {
    return host_.selectedMonitorRect().has_value() && !values_.recordingsFolder.empty();
}

LRESULT CALLBACK ReplayBuffer::barProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (ReplayBuffer* replay = windowOwnerAs<ReplayBuffer>(window, message, lParam)) {
        return replay->handleBar(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT ReplayBuffer::handleBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
            const float scale = values_.uiScale;
            paintBuffered(dc, 0, 0, client.right, client.bottom, scale, [&](Gdiplus::Graphics& g) {
                paintReplayBar(g, title, client.right / scale, client.bottom / scale);
            });
            EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONUP:
            requestSave();
            return 0;
        case WM_RBUTTONUP:
        case WM_CLOSE:
            PostMessageW(mainWindow_, kMessageReplayBarClosed, 0, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The pill at its home place, hidden until the first update shows it.
void ReplayBuffer::createBar(const Rect& monitor) {
    home_ = replayBarHome(monitor, values_.uiScale);
    const int width = home_.width();
    const int height = home_.height();
    bar_ = createOverlayWindow(kReplayBarClass, kReplayBarInitialTitle, barProcedure, IDC_HAND, 0,
                               width, height, this);
    if (!bar_) {
        return;
    }
    setRoundWindowRegion(bar_, width, height, height, false);
    excludeFromCapture(bar_, capture_);
    SetWindowPos(bar_, HWND_TOPMOST, home_.left, home_.top, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
}

void ReplayBuffer::start() {
    if (asking_ || !canStart()) {
        return;
    }
    // Without a folder a save would land in a day folder at the root of
    // the current drive.
    if (!haveMonitorAndFolder()) {
        host_.showMainWindow();
        MessageBoxW(mainWindow_, kMessageCheckMonitorAndFolder, kAppTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    asking_ = true;
    const int answer = MessageBoxW(mainWindow_, kReplayQuestion, kAppTitle,
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    asking_ = false;
    // The world may have changed while the question was open.
    if (answer != IDYES || !canStart() || !haveMonitorAndFolder()) {
        return;
    }
    const Rect monitor = *host_.selectedMonitorRect();
    const AppSettings& stored = host_.appSettings();
    Settings settings;
    settings.eco = stored.eco;
    settings.adaptive = stored.adaptive;
    settings.monitorRect = monitor;
    settings.saveFolder = values_.recordingsFolder;
    settings.sound = stored.sound;
    settings.mic = stored.mic;
    settings.cursor = stored.cursor;
    // Eco mode makes the replay smaller, not its capture compatible.
    settings.compatibleCapture = stored.compatibleCapture;
    settings.hardware = stored.hardware;
    settings.mask = stored.mask;

    createBar(monitor);
    keyRegistered_ =
        RegisterHotKey(mainWindow_, kHotkeyIdReplaySave, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT,
                       virtualKeyOf(kReplaySaveKey)) != FALSE;
    block_.reset();
    lastShownSeconds_ = -1;
    updateBar();
    const WindowHandle window = mainWindow_;
    try {
        thread_ = std::thread([this, settings, window] { block_.run(settings, window); });
    } catch (const std::system_error&) {
        stop();
    }
    host_.refreshUi();
}

void ReplayBuffer::requestSave() {
    if (thread_.joinable()) {
        block_.requestSave();
    }
}

void ReplayBuffer::toggle() {
    if (runs()) {
        stop();
        host_.refreshUi();
        return;
    }
    start();
}

void ReplayBuffer::stop() {
    block_.replayStop = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (keyRegistered_) {
        UnregisterHotKey(mainWindow_, kHotkeyIdReplaySave);
        keyRegistered_ = false;
    }
    if (bar_) {
        DestroyWindow(bar_);
        bar_ = nullptr;
    }
    block_.replayBuffered = 0;
}

void ReplayBuffer::updateBar() {
    HWND bar = bar_;
    if (!bar) {
        return;
    }
    const std::int32_t top = replayBarTop(home_, host_.indicatorRect(), values_.uiScale);
    RECT placed;
    GetWindowRect(bar, &placed);
    if (placed.top != top) {
        SetWindowPos(bar, HWND_TOPMOST, home_.left, top, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
    }
    const std::int32_t seconds = replayBarSeconds(block_.replayBuffered.load());
    if (seconds == lastShownSeconds_ && IsWindowVisible(bar)) {
        return;
    }
    lastShownSeconds_ = seconds;
    SetWindowTextW(bar, replayBarText(seconds, keyRegistered_).c_str());
    InvalidateRect(bar, nullptr, FALSE);
    ShowWindow(bar, SW_SHOWNOACTIVATE);
}

}  // namespace zelk
