#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "app/capture_exclusion_win32.h"
#include "app/controller_flags.h"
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

// The replay buffer as the user switches it: the question, the thread that
// keeps the last minute (it reports on kMessageReplayResult), the save key
// while it runs, and the bar at the top of the monitor that shows the
// buffered time, saves on a left click and switches the buffer off on a
// right click (kMessageReplayBarClosed). The bar stays out of captures.
class ReplayBuffer {
public:
    ReplayBuffer(HWND mainWindow, ReplayHost& host, const ProgramValues& values,
                 CaptureExclusion& capture = systemCaptureExclusion())
        : mainWindow_(mainWindow), host_(host), values_(values), capture_(capture) {}
    ReplayBuffer(const ReplayBuffer&) = delete;
    ReplayBuffer& operator=(const ReplayBuffer&) = delete;
    ~ReplayBuffer() { stop(); }

    bool runs() const { return thread_.joinable(); }
    // The panel's switch: the question and the start, or the stop.
    void toggle();
    // Ends the thread (joined) and removes the bar and the save key.
    void stop();
    void updateBar();
    // Ctrl + Shift + F8 and a left click on the bar: asks the buffer for a
    // save when it runs, holds something and no saved replay waits to be
    // reported; otherwise nothing.
    void requestSave();

    // The path of the last saved replay, taken out of the replay block
    // (empty when none was saved since).
    std::wstring takeSavedPath() { return block_.takeSavedPath(); }
    // Why the last save failed (the buffer goes on), taken out of the block.
    std::wstring takeSaveFailure() { return block_.takeSaveFailure(); }
    // The thread ended by itself and has not been joined yet.
    bool endedByItself() const { return thread_.joinable() && block_.replayEnded.load(); }
    // What a thread that ended by itself left behind (read after stop()).
    std::wstring error() const { return thread_.joinable() ? std::wstring() : block_.replayError; }

private:
    static LRESULT CALLBACK barProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool canStart();
    bool haveMonitorAndFolder();
    void createBar(const Rect& monitor);
    void start();

    HWND mainWindow_;
    ReplayHost& host_;
    const ProgramValues& values_;
    CaptureExclusion& capture_;
    Replay block_;
    std::thread thread_;
    bool keyRegistered_ = false;
    bool asking_ = false;  // the question is open
    HWND bar_ = nullptr;
    Rect home_;  // the bar's place when no indicator covers it
    std::int32_t lastShownSeconds_ = -1;
};

}  // namespace zelk
