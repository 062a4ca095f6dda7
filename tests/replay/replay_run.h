#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "replay/replay.h"
#include "tests/support/avi_reader.h"
#include "tests/support/fake_replay_machine.h"
#include "tests/support/temp_folder.h"

namespace zelk::test {

// One run of the replay thread on the fake clock, with actions at given
// moments; the thread body runs on the test's own thread.
class ReplayRun {
public:
    ReplayRun() {
        settings.monitorRect = {0, 0, 160, 90};
        settings.saveFolder = folder.path();
        settings.sound = true;
        settings.mic = false;
        // Both hooks hold this object's address, so it must stay where it was built.
        machine.onSleep = [this] { step(); };
        machine.onCapture = [this] { step(); };
    }

    // Not to be called from inside an action: growing the list would break the loop in step() that
    // is walking it.
    void at(double seconds, std::function<void()> action) {
        actions.push_back({seconds, std::move(action)});
    }
    void saveAt(double seconds) {
        at(seconds, [this] { EXPECT_TRUE(replay.requestSave()) << "at " << machine.seconds(); });
    }
    void run(double stopSeconds) {
        stopAt = stopSeconds;
        replay.reset();
        replay.run(settings, nullptr, machine);
        // One last take, whatever takePathsFrom says, for a path that no step collected.
        takeSaved();
    }

    AviContents saved(std::size_t index) const {
        if (index >= paths.size()) {
            return {};
        }
        return readAviContents(readFile(paths[index]));
    }

    TempFolder folder;
    Settings settings;
    FakeReplayMachine machine;
    Replay replay;
    std::vector<std::wstring> paths;
    std::vector<std::int32_t> bufferedSeen;
    double takePathsFrom = 0;  // the front end takes saved paths from then on

private:
    void step() {
        if (machine.seconds() >= takePathsFrom) {
            takeSaved();
        }
        bufferedSeen.push_back(replay.replayBuffered.load());
        for (auto& [seconds, action] : actions) {
            // The slack covers rounding: ten steps of 0.1 add up to just under 1.0.
            if (action && machine.seconds() >= seconds - 1e-9) {
                // The slot is emptied before the call, so an action that leads back into step() is
                // not run twice.
                auto once = std::move(action);
                action = nullptr;
                once();
            }
        }
        if (machine.seconds() >= stopAt) {
            replay.replayStop = true;
        }
    }
    void takeSaved() {
        std::wstring path = replay.takeSavedPath();
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }

    std::vector<std::pair<double, std::function<void()>>> actions;
    double stopAt = 0;
};

}  // namespace zelk::test
