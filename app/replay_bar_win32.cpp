#include "app/replay_bar_win32.h"

#include <windowsx.h>

#include <algorithm>
#include <system_error>

#include "app/overlay_window_win32.h"
#include "base/app_messages.h"
#include "input/key_codes.h"
#include "overlays/replay_bar_layout.h"
#include "overlays/replay_bar_paint_win32.h"
#include "ui/card_shape.h"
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

Rect ReplayBuffer::pill() const {
    return {home_.left, top_, home_.right, top_ + home_.height()};
}

// A point on the pill itself; the shadow round it counts as beside the bar.
bool ReplayBuffer::onPill(LPARAM lParam) const {
    const POINT origin = card_.cardOrigin();
    const int height = home_.height();
    return onRoundedCard(GET_X_LPARAM(lParam) - origin.x, GET_Y_LPARAM(lParam) - origin.y,
                         home_.width(), height, static_cast<float>(height) / 2);
}

std::wstring ReplayBuffer::barTitle() const {
    wchar_t title[kReplayBarTitleLength + 1] = {};
    GetWindowTextW(bar_, title, kReplayBarTitleLength + 1);
    return title;
}

void ReplayBuffer::render() {
    if (!bar_) {
        return;
    }
    if (card_.layered() &&
        card_.push(renderReplayBarLayered(barTitle(), values_.uiScale, hover_, pressed_), pill())) {
        return;
    }
    InvalidateRect(bar_, nullptr, FALSE);
}

LRESULT ReplayBuffer::handleBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            if (card_.layered()) {
                // The layered picture is pushed by render(), not painted.
                ValidateRect(window, nullptr);
                return 0;
            }
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            const std::wstring title = barTitle();
            const float scale = values_.uiScale;
            paintBuffered(dc, 0, 0, client.right, client.bottom, scale, [&](Gdiplus::Graphics& g) {
                paintReplayBar(g, title, client.right / scale, client.bottom / scale, hover_,
                               pressed_);
            });
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT at;
                GetCursorPos(&at);
                ScreenToClient(window, &at);
                SetCursor(
                    LoadCursorW(nullptr, onPill(MAKELPARAM(at.x, at.y)) ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const bool hover = onPill(lParam);
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                tracking_ = TrackMouseEvent(&track) != FALSE;
            }
            if (hover != hover_) {
                hover_ = hover;
                pressed_ = pressed_ && hover;
                render();
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_ = false;
            hover_ = pressed_ = false;
            render();
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = onPill(lParam);
            if (pressed_) {
                render();
            }
            return 0;
        case WM_LBUTTONUP:
            if (pressed_) {
                pressed_ = false;
                render();
            }
            if (onPill(lParam)) {
                requestSave();
            }
            return 0;
        case WM_RBUTTONUP:
            if (onPill(lParam)) {
                PostMessageW(mainWindow_, kMessageReplayBarClosed, 0, 0);
            }
            return 0;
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
    top_ = home_.top;
    hover_ = pressed_ = tracking_ = false;
    const int width = home_.width();
    const int height = home_.height();
    const bool layered = values_.layeredWindows;
    bar_ = createOverlayWindow(kReplayBarClass, kReplayBarInitialTitle, barProcedure, IDC_HAND,
                               layered ? WS_EX_LAYERED : 0, width, height, this);
    if (!bar_) {
        return;
    }
    card_.attach(bar_, layered, height, values_.uiScale);
    // The shadow's margin is wider than the pill's distance to the top.
    card_.keepBelow(monitor.top);
    excludeFromCapture(bar_, capture_);
    card_.place(pill());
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
    top_ = home_.top;
    card_.setLook(home_.height(), values_.uiScale);
    card_.keepBelow(monitor_.top);
    card_.place(pill());
    lastShownSeconds_ = -1;
    updateBar();
}

// The pointer left without a WM_MOUSELEAVE (Wine sends none to this
// window that never activates): the hover ends all the same.
void ReplayBuffer::endHoverOffPill() {
    if (!hover_) {
        return;
    }
    POINT at;
    GetCursorPos(&at);
    if (WindowFromPoint(at) == bar_) {
        ScreenToClient(bar_, &at);
        if (onPill(MAKELPARAM(at.x, at.y))) {
            return;
        }
    }
    hover_ = pressed_ = false;
    render();
}

void ReplayBuffer::updateBar() {
    HWND bar = bar_;
    if (!bar) {
        return;
    }
    endHoverOffPill();
    const std::int32_t top = replayBarTop(home_, host_.indicatorRect(), values_.uiScale);
    const bool moved = top != top_;
    top_ = top;
    const std::int32_t seconds = replayBarSeconds(block_->replayBuffered.load());
    if (seconds == lastShownSeconds_ && IsWindowVisible(bar)) {
        if (moved) {
            card_.place(pill(), SWP_NOSIZE);
            // A layered window's picture follows the margin cut above it.
            render();
        }
        return;
    }
    lastShownSeconds_ = seconds;
    SetWindowTextW(bar, replayBarText(seconds, keyRegistered_).c_str());
    // The picture first (a layered window shows nothing before it), then
    // the window.
    if (moved) {
        card_.place(pill(), SWP_NOSIZE);
    }
    render();
    if (!IsWindowVisible(bar)) {
        ShowWindow(bar, SW_SHOWNOACTIVATE);
        // Wine drops the picture a hidden layered window was given: once
        // more now that it shows (the same picture again on Windows).
        render();
    }
}

}  // namespace zelk
