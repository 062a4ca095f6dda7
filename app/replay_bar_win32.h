#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/capture_exclusion_win32.h"
#include "app/controller_flags.h"
#include "app/floating_card_win32.h"
#include "app/program_values.h"
#include "base/platform_types.h"
#include "replay/replay.h"
#include "settings/app_settings.h"

namespace zelk {

// What the replay buffer needs from the controller.
class ReplayHost {
public:
    virtual ~ReplayHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual const AppSettings& appSettings() = 0;
    // The selected monitor's rectangle; none when the list is empty.
    virtual std::optional<Rect> selectedMonitorRect() = 0;
    virtual void showMainWindow() = 0;
    virtual void refreshUi() = 0;
    // The recording indicator's rectangle while it is on screen.
    virtual std::optional<Rect> indicatorRect() = 0;
};

// The machine each run of the replay thread records on: the real one, or
// in tests one whose steps are held up at will.
using ReplayPlatformMaker = std::function<std::unique_ptr<ReplayPlatform>()>;
std::unique_ptr<ReplayPlatform> realReplayMachine();

// How long the UI thread waits for a stopped replay thread to end; a thread
// still writing a save after that finishes it on its own.
constexpr std::chrono::milliseconds kReplayStopWait{100};
// How long the exit waits for such saves.
constexpr std::chrono::milliseconds kReplaySaveExitWait{15'000};

// The replay buffer as the user switches it: the question, the thread that
// keeps the last minute (it reports on kMessageReplayResult), the save key
// while it runs, and the bar at the top of the monitor that shows the
// buffered time, saves on a left click and switches the buffer off on a
// right click (kMessageReplayBarClosed). The bar stays out of captures. It
// is a floating card: clicks on its shadow are clicks beside it.
class ReplayBuffer {
public:
    ReplayBuffer(HWND mainWindow, ReplayHost& host, const ProgramValues& values,
                 CaptureExclusion& capture = systemCaptureExclusion(),
                 ReplayPlatformMaker makePlatform = realReplayMachine)
        : mainWindow_(mainWindow),
          host_(host),
          values_(values),
          capture_(capture),
          makePlatform_(std::move(makePlatform)) {}
    ReplayBuffer(const ReplayBuffer&) = delete;
    ReplayBuffer& operator=(const ReplayBuffer&) = delete;
    // Stops the buffer; a save still being written gets the exit's wait.
    ~ReplayBuffer();

    bool runs() const { return thread_.joinable(); }
    // The panel's switch: the question and the start, or the stop.
    void toggle();
    // Ends the buffer: the bar and the save key go at once. A save being
    // written goes on to its end on the thread, which the caller waits for
    // kReplayStopWait at most; it reports on kMessageReplayResult as any save
    // does, and reapFinished() joins it then.
    void stop();
    void updateBar();
    // The UI scale changed: the bar takes its new size and home.
    void rescale();
    // Ctrl + Shift + F8 and a left click on the bar: asks the buffer for a
    // save when it runs, holds something and no saved replay waits to be
    // reported; otherwise nothing.
    void requestSave();

    // The path of the last saved replay, taken out of the replay blocks
    // (empty when none was saved since).
    std::wstring takeSavedPath();
    // Why the last save failed (the buffer goes on), taken out of the blocks.
    std::wstring takeSaveFailure();
    // The thread ended by itself and has not been joined yet.
    bool endedByItself() const { return thread_.joinable() && block_->replayEnded.load(); }
    // What a thread that ended by itself left behind (read after stop()).
    std::wstring error() const { return thread_.joinable() ? std::wstring() : block_->replayError; }
    // Joins the stopped buffers whose save has been written; the messages of
    // those that ended in a failure.
    std::vector<std::wstring> reapFinished();
    // Stopped buffers are still writing their saves.
    bool savesPending() const { return !stopped_.empty(); }
    // The exit: waits up to `limit` for the saves of stopped buffers, then
    // leaves any that is still writing to the end of the process (its
    // partial file is removed at the next start of the buffer).
    void finishSaves(std::chrono::milliseconds limit);

private:
    // A buffer switched off while it was writing a save: its own block and
    // thread, until the save is written and the thread has ended.
    struct StoppedRun {
        std::shared_ptr<Replay> block;
        std::thread thread;
    };

private:
    static LRESULT CALLBACK barProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool canStart();
    bool haveMonitorAndFolder();
    void createBar(const Rect& monitor);
    void start();
    // The pill at its place now, in screen pixels.
    Rect pill() const;
    bool onPill(LPARAM lParam) const;
    // The text it shows, read back from its title.
    std::wstring barTitle() const;
    // Shows the current look: the layered picture, or a repaint where the
    // bar is region-shaped.
    void render();
    void endHoverOffPill();

    HWND mainWindow_;
    ReplayHost& host_;
    const ProgramValues& values_;
    CaptureExclusion& capture_;
    ReplayPlatformMaker makePlatform_;
    std::shared_ptr<Replay> block_ = std::make_shared<Replay>();
    std::thread thread_;
    std::vector<StoppedRun> stopped_;
    bool keyRegistered_ = false;
    bool asking_ = false;  // the question is open
    HWND bar_ = nullptr;
    Rect monitor_;  // the monitor the bar sits on
    FloatingCard card_;
    Rect home_;             // the pill's place when no indicator covers it
    std::int32_t top_ = 0;  // the pill's top now
    bool hover_ = false;
    bool pressed_ = false;
    bool tracking_ = false;
    std::int32_t lastShownSeconds_ = -1;
};

}  // namespace zelk
