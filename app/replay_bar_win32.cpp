#include "app/replay_bar_win32.h"

#include <algorithm>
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

// Waits up to `limit` for the replay thread of `block` to end.
bool waitForEnd(const Replay& block, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!block.replayEnded.load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

}  // namespace

std::unique_ptr<ReplayPlatform> realReplayMachine() {
    return std::make_unique<ReplayMachine>();
}

ReplayBuffer::~ReplayBuffer() {
    stop();
    finishSaves(kReplaySaveExitWait);
}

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
    monitor_ = monitor;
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
    // Each run has a block of its own: a stopped run may still be writing
    // its save into the one before.
    block_ = std::make_shared<Replay>();
    lastShownSeconds_ = -1;
    updateBar();
    const WindowHandle window = mainWindow_;
    try {
        // The thread owns what it records with, so that one the exit leaves
        // behind touches nothing that is gone.
        thread_ = std::thread([block = block_, settings, window, platform = makePlatform_()] {
            block->run(settings, window, *platform);
        });
    } catch (const std::system_error&) {
        stop();
    }
    host_.refreshUi();
}

void ReplayBuffer::requestSave() {
    if (thread_.joinable()) {
        block_->requestSave();
    }
}

std::wstring ReplayBuffer::takeSavedPath() {
    for (StoppedRun& run : stopped_) {
        if (std::wstring path = run.block->takeSavedPath(); !path.empty()) {
            return path;
        }
    }
    return block_->takeSavedPath();
}

std::wstring ReplayBuffer::takeSaveFailure() {
    for (StoppedRun& run : stopped_) {
        if (std::wstring failure = run.block->takeSaveFailure(); !failure.empty()) {
            return failure;
        }
    }
    return block_->takeSaveFailure();
}

std::vector<std::wstring> ReplayBuffer::reapFinished() {
    std::vector<std::wstring> errors;
    for (auto run = stopped_.begin(); run != stopped_.end();) {
        if (!run->block->replayEnded.load()) {
            ++run;
            continue;
        }
        run->thread.join();
        if (!run->block->replayError.empty()) {
            errors.push_back(run->block->replayError);
        }
        run = stopped_.erase(run);
    }
    return errors;
}

void ReplayBuffer::finishSaves(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (StoppedRun& run : stopped_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (waitForEnd(*run.block, std::max(left, std::chrono::milliseconds(0)))) {
            run.thread.join();
        } else {
            run.thread.detach();
        }
    }
    stopped_.clear();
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
    block_->replayStop = true;
    if (thread_.joinable()) {
        if (waitForEnd(*block_, kReplayStopWait)) {
            thread_.join();
        } else {
            // Writing the minute the user asked for: it is finished on the
            // thread, and the window goes on answering meanwhile.
            stopped_.push_back({block_, std::move(thread_)});
            block_ = std::make_shared<Replay>();
        }
    }
    if (keyRegistered_) {
        UnregisterHotKey(mainWindow_, kHotkeyIdReplaySave);
        keyRegistered_ = false;
    }
    if (bar_) {
        DestroyWindow(bar_);
        bar_ = nullptr;
    }
    block_->replayBuffered = 0;
}

void ReplayBuffer::rescale() {
    if (!bar_) {
        return;
    }
    home_ = replayBarHome(monitor_, values_.uiScale);
    setRoundWindowRegion(bar_, home_.width(), home_.height(), home_.height(), false);
    SetWindowPos(bar_, HWND_TOPMOST, home_.left, home_.top, home_.width(), home_.height(),
                 SWP_NOACTIVATE);
    lastShownSeconds_ = -1;
    updateBar();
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
    const std::int32_t seconds = replayBarSeconds(block_->replayBuffered.load());
    if (seconds == lastShownSeconds_ && IsWindowVisible(bar)) {
        return;
    }
    lastShownSeconds_ = seconds;
    SetWindowTextW(bar, replayBarText(seconds, keyRegistered_).c_str());
    InvalidateRect(bar, nullptr, FALSE);
    ShowWindow(bar, SW_SHOWNOACTIVATE);
}

}  // namespace zelk
