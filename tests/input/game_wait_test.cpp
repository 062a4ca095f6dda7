/*
 * Tests the wait for a game to come to the front and the recording that follows, with a fake host
 * and a clock moved by hand. Arming stores the window, its process and the mode in the state; each
 * poll compares them with the host and either keeps waiting, starts a recording or gives up. The
 * end of a recording restores the monitor selection and, in automatic mode, may arm the wait
 * again. Tests change the host between these calls to act out what the user or the system does.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "input/game_wait.h"

namespace zelk {
namespace {

// The number is only compared as a handle, so no real window is needed.
WindowHandle windowId(std::uintptr_t id) {
    return reinterpret_cast<WindowHandle>(id);
}

const WindowHandle kGame = windowId(0x10);
constexpr std::uint32_t kGamePid = 77;

// A controller with two monitors; the game lies on the second.
class FakeHost final : public GameWaitHost {
public:
    // Clearing this map closes the game's window; another number for the same handle means that
    // the handle was reused by a different process.
    std::map<WindowHandle, std::uint32_t> pids{{kGame, kGamePid}};
    WindowHandle foreground = nullptr;
    bool recording = false;
    bool refuseStart = false;
    int gameMonitor = 1;
    int selected = 0;
    std::vector<std::wstring> monitors{L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2"};
    int starts = 0;
    int startedOnMonitor = -1;
    std::vector<std::wstring> informations;
    std::vector<std::wstring> warnings;

    std::uint32_t processIdOf(WindowHandle w) override {
        auto it = pids.find(w);
        return it == pids.end() ? 0 : it->second;
    }
    bool gameActive(WindowHandle w, std::uint32_t pid) override {
        // The check for 0 matters because an unknown window also reports 0: without it, a closed
        // window would match a stored process of 0.
        return foreground == w && processIdOf(w) == pid && pid != 0;
    }
    bool isForeground(WindowHandle w) override { return foreground == w; }
    bool idle() override { return !recording; }
    bool monitorListEmpty() override { return monitors.empty(); }
    int monitorIndexOf(WindowHandle) override { return gameMonitor; }
    int selectedMonitor() override { return selected; }
    void selectMonitor(int index) override { selected = index; }
    std::wstring monitorDeviceName(int index) override { return monitors.at(index); }
    int monitorNamed(const std::wstring& name) override {
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i] == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void startRecording() override {
        ++starts;
        // Recorded at the moment of the start, which proves that the game's monitor was selected
        // before recording began and not afterwards.
        startedOnMonitor = selected;
        // A refused start has no result to return; the host simply stays idle, and the caller has
        // to notice that.
        recording = !refuseStart;
    }
    void refresh() override {}
    void showInformation(const std::wstring& text) override { informations.push_back(text); }
    void showWarning(const std::wstring& text) override { warnings.push_back(text); }
};

class GameWaitTest : public ::testing::Test {
protected:
    GameWaitState state;
    FakeHost host;
    std::int64_t now = 50'000;

    // The two flags say that the program is exiting and that a modal is open; both are off for an
    // ordinary poll.
    GameWaitStep poll() { return pollGameWait(state, host, now, false, false); }
    // The session ends with a saved file, as kMessageSessionEnded reports it.
    void endRecording(bool failed = false, bool saved = true) {
        // The host must be idle before the end is handled, as it is once a real session is over.
        host.recording = false;
        gameRecordingEnded(state, host, false, failed, saved);
    }
};

TEST_F(GameWaitTest, OneShotWaitRecordsOnceOnTheGamesMonitorAndRestoresTheSelection) {
    armGameWait(state, kGame, kGamePid, false, now);
    // A one-shot wait lasts 30 s from arming. The poll at 29 s below is still in time.
    EXPECT_EQ(state.waitDeadline, now + 30'000);
    EXPECT_EQ(poll(), GameWaitStep::Waiting);
    now += 29'000;
    host.foreground = kGame;
    EXPECT_EQ(poll(), GameWaitStep::Started);
    EXPECT_EQ(host.startedOnMonitor, 1);
    EXPECT_FALSE(state.waiting());
    EXPECT_EQ(state.recordGameWindow, kGame);
    // The earlier selection is kept by device name and not by index, so it can be found again if
    // the list of monitors changes during the recording.
    EXPECT_EQ(state.savedMonitorName, L"\\\\.\\DISPLAY1");

    endRecording();
    EXPECT_FALSE(state.waiting());
    EXPECT_FALSE(state.autoRecord);
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(state.recordGameWindow, nullptr);
    EXPECT_TRUE(state.savedMonitorName.empty());
}

TEST_F(GameWaitTest, AutomaticWaitRecordsAgainAtEveryReturn) {
    armGameWait(state, kGame, kGamePid, true, now);
    // A deadline of 0 means none, so the automatic wait still starts a recording ten minutes
    // later.
    EXPECT_EQ(state.waitDeadline, 0);
    now += 600'000;  // no deadline
    host.foreground = kGame;
    ASSERT_EQ(poll(), GameWaitStep::Started);
    EXPECT_TRUE(state.autoRecord);

    // Alt + Tab ends the session; the wait is armed again.
    host.foreground = nullptr;
    // Re-arming needs a session that didn't fail, a saved file and a window still owned by the
    // same process; here all three hold.
    endRecording();
    EXPECT_TRUE(state.waiting());
    EXPECT_EQ(state.waitDeadline, 0);
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(poll(), GameWaitStep::Waiting);
    host.foreground = kGame;
    EXPECT_EQ(poll(), GameWaitStep::Started);
    EXPECT_EQ(host.starts, 2);
    EXPECT_EQ(host.startedOnMonitor, 1);
}

// Each case breaks one condition for re-arming: a failure, nothing saved, or the window gone. The
// monitor selection must be restored all the same.
TEST_F(GameWaitTest, NoReArmAfterAFailureANothingSavedOrAClosedGame) {
    struct Case {
        bool failed;
        bool saved;
        bool gameGone;
    };
    for (const Case c :
         {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
        GameWaitState fresh;
        // The state is replaced for each case, so nothing left by the previous one can decide the
        // result.
        state = fresh;
        host.pids = {{kGame, kGamePid}};
        armGameWait(state, kGame, kGamePid, true, now);
        host.foreground = kGame;
        ASSERT_EQ(poll(), GameWaitStep::Started);
        if (c.gameGone) {
            host.pids.clear();
        }
        endRecording(c.failed, c.saved);
        EXPECT_FALSE(state.waiting());
        EXPECT_FALSE(state.autoRecord);
        EXPECT_EQ(host.selected, 0);
    }
}

TEST_F(GameWaitTest, StopRequestedDuringTheRecordingEndsTheMode) {
    armGameWait(state, kGame, kGamePid, true, now);
    host.foreground = kGame;
    ASSERT_EQ(poll(), GameWaitStep::Started);
    // Clearing the mode flag leaves the running recording alone and takes effect when it ends.
    state.autoRecord = false;  // requestStop
    endRecording();
    EXPECT_FALSE(state.waiting());
}

TEST_F(GameWaitTest, ThirtySecondsWithoutTheGameEndTheWaitWithAMessage) {
    armGameWait(state, kGame, kGamePid, false, now);
    // One millisecond short of the deadline the wait goes on; at exactly 30'000 ms it is over.
    now += 29'999;
    EXPECT_EQ(poll(), GameWaitStep::Waiting);
    now += 1;
    EXPECT_EQ(poll(), GameWaitStep::TimedOut);
    EXPECT_FALSE(state.waiting());
    ASSERT_EQ(host.informations.size(), 1u);
    EXPECT_EQ(host.informations[0], kWaitTimedOutMessage);
    // The wait was cleared by the timeout, so later polls do nothing and the message is not shown
    // twice.
    EXPECT_EQ(poll(), GameWaitStep::None);
}

TEST_F(GameWaitTest, AGameThatClosesEndsTheWaitSilently) {
    armGameWait(state, kGame, kGamePid, false, now);
    host.pids.clear();
    now += 31'000;  // even past the deadline: no message for a closed window
    // The step is still TimedOut because the deadline is tested ahead of the window; only the
    // message depends on the window being there.
    EXPECT_EQ(poll(), GameWaitStep::TimedOut);
    EXPECT_TRUE(host.informations.empty());

    armGameWait(state, kGame, kGamePid, true, now);
    // This wait has no deadline, so the mismatch of the process alone has to end it.
    host.pids = {{kGame, kGamePid + 1}};  // the handle went to another process
    EXPECT_EQ(poll(), GameWaitStep::WindowGone);
    EXPECT_FALSE(state.waiting());
    EXPECT_FALSE(state.autoRecord);
    EXPECT_TRUE(host.informations.empty());
}

TEST_F(GameWaitTest, AMissingMonitorEndsTheWaitWithAWarningOnce) {
    armGameWait(state, kGame, kGamePid, true, now);
    host.gameMonitor = -1;
    host.foreground = kGame;
    EXPECT_EQ(poll(), GameWaitStep::MonitorNotFound);
    EXPECT_EQ(host.warnings, std::vector<std::wstring>{kGameMonitorMissingMessage});
    EXPECT_FALSE(state.waiting());
    // The wait must end with the first warning, or each later poll would warn again.
    EXPECT_EQ(poll(), GameWaitStep::None);
    EXPECT_EQ(host.starts, 0);
}

TEST_F(GameWaitTest, ARefusedStartRestoresTheMonitorAndEndsTheMode) {
    armGameWait(state, kGame, kGamePid, true, now);
    host.refuseStart = true;
    host.foreground = kGame;
    // The step says that a start was tried, not that it succeeded; the state and the host tell the
    // refusal apart.
    EXPECT_EQ(poll(), GameWaitStep::Started);
    EXPECT_FALSE(state.waiting());
    EXPECT_FALSE(state.autoRecord);
    EXPECT_EQ(host.selected, 0);
    EXPECT_EQ(state.recordGameWindow, nullptr);
}

TEST_F(GameWaitTest, NothingHappensWhileExitingOrAModalIsOpen) {
    armGameWait(state, kGame, kGamePid, false, now);
    host.foreground = kGame;
    EXPECT_EQ(pollGameWait(state, host, now, true, false), GameWaitStep::None);
    EXPECT_EQ(pollGameWait(state, host, now, false, true), GameWaitStep::None);
    EXPECT_EQ(host.starts, 0);
    // The wait is paused and not cancelled, so it can go on once the modal closes.
    EXPECT_TRUE(state.waiting());
}

TEST_F(GameWaitTest, ARecordingAlreadyRunningIsNoMissingMonitor) {
    armGameWait(state, kGame, kGamePid, false, now);
    host.recording = true;
    host.foreground = kGame;
    // A busy host is checked before any monitor is looked up, so the wait stays armed without a
    // warning.
    EXPECT_EQ(poll(), GameWaitStep::Waiting);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_TRUE(state.waiting());
}

TEST_F(GameWaitTest, AStartWithoutAWaitNeedsTheWindowInFrontAndKeepsNoMode) {
    EXPECT_FALSE(startGameRecording(state, host, kGame, false));
    host.foreground = kGame;
    EXPECT_TRUE(startGameRecording(state, host, kGame, false));
    EXPECT_EQ(host.startedOnMonitor, 1);
    EXPECT_FALSE(state.autoRecord);
    // No window is remembered without a wait, so the end of this recording has nothing to arm
    // again, though it still restores the selection.
    EXPECT_EQ(state.recordGameWindow, nullptr);
    endRecording();
    EXPECT_EQ(host.selected, 0);
}

TEST_F(GameWaitTest, AVanishedMonitorKeepsTheCurrentSelection) {
    armGameWait(state, kGame, kGamePid, false, now);
    host.foreground = kGame;
    ASSERT_EQ(poll(), GameWaitStep::Started);
    // The saved name DISPLAY1 no longer exists, so the lookup gives -1. The selection then stays
    // on the game's monitor, index 1, and the name is dropped instead of being tried again later.
    host.monitors[0] = L"\\\\.\\DISPLAY9";
    endRecording();
    EXPECT_EQ(host.selected, 1);
    EXPECT_TRUE(state.savedMonitorName.empty());
}

}  // namespace
}  // namespace zelk
