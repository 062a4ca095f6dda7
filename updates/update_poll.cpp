/*
 * Drives updates from the UI thread: pollUpdate starts due checks and collects finished jobs,
 * while updateQuestion starts a check or, for a known update, asks and starts the download.
 * UpdateState holds at most one job, and its interactive flag decides whether the outcome is shown
 * in a box or handled quietly. A finished job waits in the state until the host is idle.
 */
#include "updates/update_poll.h"

#include "updates/messages.h"

namespace updates {

namespace {

// Replaces the 24-hour delay set when a check began: a check started at tick 5,000 is next due at
// 86,405,000, but failing at 7,000 moves that to 3,607,000. An interactive failure also forgets
// the known update, so the user's next request checks again.
void failed(UpdateState& state, UpdateHost& host, bool interactive, const std::wstring& message) {
    state.nextUpdateCheck = host.tickCount() + kRetryInterval;
    if (!interactive) {
        host.refreshUi();
        return;
    }
    state.knownUpdate = UpdateInfo{};
    host.refreshUi();
    host.showBox(message, kUpdateCaption, BoxIcon::Warning);
}

void downloaded(UpdateState& state, UpdateHost& host, const Job& job, bool interactive) {
    if (!job.message.empty()) {
        failed(state, host, interactive, job.message);
        return;
    }
    // Settings are saved first because a successful install ends in exitProgram.
    host.saveSettings();
    host.setModal(true);
    std::wstring message;
    const bool installed = host.installUpdate(job, message);
    host.setModal(false);
    if (installed) {
        host.exitProgram();
        return;
    }
    failed(state, host, interactive, message);
}

}  // namespace

void updateQuestion(UpdateState& state, UpdateHost& host, bool interactive) {
    if (host.replayOrExportRunning()) {
        if (interactive) {
            host.showBox(kMessageStopBufferFirst, kMainCaption, BoxIcon::Information);
        }
        return;
    }
    if (host.gameWaitExists() || state.updateJob || !host.idleAndFree()) {
        return;
    }
    if (interactive && !state.knownUpdate.version.empty()) {
        // The copy ensures that the version asked about is the one downloaded, even if the state
        // changes while the question is open. Idleness is tested again after the answer for the
        // same reason.
        const UpdateInfo update = state.knownUpdate;
        if (host.askToInstall(update.version) && host.idleAndFree()) {
            state.updateJob = host.startUpdateJob(update);
            state.interactive = true;
        }
        return;
    }
    state.nextUpdateCheck = host.tickCount() + kCheckInterval;
    state.updateJob = host.startUpdateJob(std::nullopt);
    state.interactive = interactive;
}

void pollUpdate(UpdateState& state, UpdateHost& host) {
    if (host.replayOrExportRunning() || !host.idleAndFree()) {
        return;
    }
    if (!state.updateJob) {
        if (host.autoUpdateCheck() && host.tickCount() >= state.nextUpdateCheck) {
            updateQuestion(state, host, false);
        }
        return;
    }
    if (!state.updateJob->done.load()) {
        return;
    }
    // The job leaves the state before its result is handled, because updateQuestion refuses to do
    // anything while one is present.
    const std::shared_ptr<Job> job = std::move(state.updateJob);
    state.updateJob.reset();
    const bool interactive = state.interactive;
    state.interactive = false;
    if (job->download) {
        downloaded(state, host, *job, interactive);
        return;
    }
    if (!job->message.empty()) {
        failed(state, host, interactive, job->message);
        return;
    }
    state.knownUpdate = job->info;
    host.refreshUi();
    if (!state.knownUpdate.version.empty()) {
        if (interactive) {
            // knownUpdate is filled by now, so this call asks to install instead of starting
            // another check.
            updateQuestion(state, host, true);
        } else if (host.autoUpdateCheck()) {
            host.showUpdateBalloon(state.knownUpdate.version);
        }
    } else if (interactive) {
        host.showBox(kMessageUpToDate, kUpdateCaption, BoxIcon::Information);
    }
}

}  // namespace updates
