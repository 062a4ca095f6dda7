/*
 * Drives the wait between choosing a game window and recording it, as free functions over one
 * GameWaitState. Arming fills the wait fields, and each poll checks the deadline, then the
 * window's process, then whether the game is in front, before it tries a start. A successful
 * attempt moves the waited window into the record fields. When the recording ends, those fields
 * may arm the wait again, and the earlier monitor selection is put back.
 */
#include "input/game_wait.h"

namespace zelk {

namespace {

void clearWait(GameWaitState& state) {
    state.waitWindow = nullptr;
    state.waitPid = 0;
    state.waitDeadline = 0;
}

}  // namespace

void armGameWait(GameWaitState& state, WindowHandle window, std::uint32_t pid, bool automatic,
                 std::int64_t nowMs) {
    state.autoRecord = automatic;
    state.waitWindow = window;
    state.waitPid = pid;
    // A one-shot wait armed at tick 5000 expires at 35000; 0 switches the deadline test off.
    state.waitDeadline = automatic ? 0 : nowMs + kOneShotWaitMs;
}

void cancelGameWait(GameWaitState& state) {
    clearWait(state);
    state.autoRecord = false;
}

GameWaitStep pollGameWait(GameWaitState& state, GameWaitHost& host, std::int64_t nowMs,
                          bool exiting, bool modalOpen) {
    if (!state.waiting() || exiting || modalOpen) {
        return GameWaitStep::None;
    }
    // Copies are needed because cancelGameWait clears both fields before the checks and messages
    // below.
    const WindowHandle window = state.waitWindow;
    const std::uint32_t pid = state.waitPid;
    if (state.waitDeadline != 0 && nowMs >= state.waitDeadline) {
        cancelGameWait(state);
        host.refresh();
        if (host.processIdOf(window) == pid) {
            host.showInformation(kWaitTimedOutMessage);
        }
        return GameWaitStep::TimedOut;
    }
    // Windows reuses handles, so the process id must still match, not just the window.
    if (host.processIdOf(window) != pid) {
        cancelGameWait(state);
        host.refresh();
        return GameWaitStep::WindowGone;
    }
    if (!host.gameActive(window, pid)) {
        return GameWaitStep::Waiting;
    }
    if (startGameRecording(state, host, window, true)) {
        return GameWaitStep::Started;
    }
    // A recording started by a key meanwhile is no missing monitor.
    if (!host.idle() || !host.gameActive(window, pid)) {
        return GameWaitStep::Waiting;
    }
    // In front and idle, yet refused: only the monitor can be missing. The
    // automatic mode ends too, or the message would come back every 100 ms.
    cancelGameWait(state);
    host.refresh();
    host.showWarning(kGameMonitorMissingMessage);
    return GameWaitStep::MonitorNotFound;
}

bool startGameRecording(GameWaitState& state, GameWaitHost& host, WindowHandle window,
                        bool fromWait) {
    if (!window || !host.idle() || host.monitorListEmpty()) {
        return false;
    }
    // A waited game may be in front through a window it owns; a direct start needs this very
    // window in the foreground.
    if (fromWait ? !host.gameActive(window, state.waitPid) : !host.isForeground(window)) {
        return false;
    }
    const int monitor = host.monitorIndexOf(window);
    if (monitor < 0) {
        return false;
    }
    // The name must be read before the selection changes, or the game's monitor would be saved as
    // the user's.
    state.savedMonitorName = host.monitorDeviceName(host.selectedMonitor());
    host.selectMonitor(monitor);
    bool keepAuto = false;
    // Must run before clearWait, which erases the source fields. A direct start leaves keepAuto
    // false and so ends the automatic mode.
    if (fromWait) {
        state.recordGameWindow = state.waitWindow;
        state.recordGamePid = state.waitPid;
        keepAuto = state.autoRecord;
    }
    clearWait(state);
    state.autoRecord = keepAuto;
    host.startRecording();
    // Still idle means the start failed at once. The result stays true, so the poll reports
    // Started instead of a missing monitor.
    if (host.idle()) {
        state.autoRecord = false;
        restoreMonitorSelection(state, host);
        host.refresh();
    }
    return true;
}

void restoreMonitorSelection(GameWaitState& state, GameWaitHost& host) {
    if (state.savedMonitorName.empty() && !state.recordGameWindow) {
        return;
    }
    state.recordGameWindow = nullptr;
    state.recordGamePid = 0;
    // Looked up by name, since an index may shift when the list changes; if the monitor is gone,
    // the current selection stays.
    const int index = host.monitorNamed(state.savedMonitorName);
    if (index >= 0) {
        host.selectMonitor(index);
    }
    state.savedMonitorName.clear();
}

void gameRecordingEnded(GameWaitState& state, GameWaitHost& host, bool exiting, bool failed,
                        bool saved) {
    if (state.autoRecord && !exiting && !failed && saved && state.recordGameWindow &&
        state.recordGamePid != 0 &&
        host.processIdOf(state.recordGameWindow) == state.recordGamePid) {
        state.waitWindow = state.recordGameWindow;
        state.waitPid = state.recordGamePid;
        state.waitDeadline = 0;
    }
    if (!state.waiting()) {
        state.autoRecord = false;
    }
    // Comes last because it clears the record fields that arming the wait reads above.
    restoreMonitorSelection(state, host);
}

}  // namespace zelk
