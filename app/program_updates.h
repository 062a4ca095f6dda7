#pragma once

#include <cstdint>
#include <string>

#include "updates/update_poll.h"

namespace zelk {

// The update check, download and install inside the program: the update
// steps decide (updates/update_poll.h), the host gives them the program's
// state and windows.
class Updates {
public:
    explicit Updates(updates::UpdateHost& host) : host_(host) {}
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    // The first automatic check comes this long after the start.
    void scheduleFirstCheck(std::uint64_t nowMs) { state_.nextUpdateCheck = nowMs + 15'000; }
    // The automatic step, from the 100 ms tick while idle.
    void poll() { updates::pollUpdate(state_, host_); }
    // The update question: interactive from the panel and the tray menu.
    void question(bool interactive) { updates::updateQuestion(state_, host_, interactive); }
    // AutoUpdateCheck was switched on or off in the tray menu.
    void autoCheckSwitched(bool on, std::uint64_t nowMs) {
        if (on) {
            state_.nextUpdateCheck = nowMs + 1'000;
        }
    }

    bool jobRuns() const { return static_cast<bool>(state_.updateJob); }
    bool downloading() const { return state_.updateJob && state_.updateJob->download; }
    bool available() const { return !state_.knownUpdate.version.empty(); }
    // The version of the update already found, empty when none is known.
    const std::wstring& knownVersion() const { return state_.knownUpdate.version; }

private:
    updates::UpdateHost& host_;
    updates::UpdateState state_;
};

}  // namespace zelk
