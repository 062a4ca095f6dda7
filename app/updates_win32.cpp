/*
 * Links the update steps to the program. pollUpdate and updateQuestion hand them app().update and
 * the one host object, through which the steps read the program's state, show boxes and start
 * jobs. startUpdateJob puts a job into the same state, and the small queries read it for the rest
 * of the program. Nothing is stored here: the state lives in app().
 */
#include <windows.h>

#include "app/app_context.h"
#include "app/controller_win32.h"
#include "app/later_hooks.h"
#include "overlays/tray_icon_win32.h"
#include "updates/install.h"
#include "updates/update_ui_win32.h"

// The update check, download and install over the controller: the update
// steps decide, this host gives them the program's state and windows.
namespace zelk::hooks {

namespace {

HWND mainWindow() {
    return static_cast<HWND>(app().mainWindow);
}

class ControllerUpdateHost final : public updates::UpdateHost {
public:
    std::uint64_t tickCount() override { return GetTickCount64(); }
    bool autoUpdateCheck() override { return app().settings.autoUpdateCheck; }
    bool replayOrExportRunning() override { return replayRuns() || exportRuns(); }
    // True only when nothing is recorded, no key is being captured, no exit has begun and no menu
    // or box is open. The window test also catches dialogs that disable the main window without
    // setting modalOpen.
    bool idleAndFree() override {
        const AppContext& ctx = app();
        return ctx.state == AppState::Idle && ctx.keyCapture == PanelButton::None && !ctx.exiting &&
               !ctx.modalOpen && IsWindowEnabled(mainWindow());
    }
    bool gameWaitExists() override { return app().gameWait(); }
    void refreshUi() override { zelk::refreshUi(); }
    void showBox(const std::wstring& text, const std::wstring& caption,
                 updates::BoxIcon icon) override {
        AppContext& ctx = app();
        // The old value is put back instead of false, because a box may appear while the flag is
        // already on, for example after setModal(true); clearing it would end that outer modal
        // phase too early.
        const bool wasModal = ctx.modalOpen;
        ctx.modalOpen = true;
        updates::showUpdateBox(mainWindow(), text, caption, icon);
        ctx.modalOpen = wasModal;
    }
    bool askToInstall(const std::wstring& version) override {
        AppContext& ctx = app();
        ctx.modalOpen = true;
        const bool yes = updates::askToInstallUpdate(mainWindow(), version);
        ctx.modalOpen = false;
        return yes;
    }
    void showUpdateBalloon(const std::wstring& version) override {
        // A balloon hangs on the tray icon, so without the icon there is nothing to show it on.
        if (app().trayIconPresent) {
            updates::showUpdateBalloon(mainWindow(), kTrayIconId, version);
        }
    }
    void saveSettings() override { saveProgramSettings(); }
    void setModal(bool modal) override { app().modalOpen = modal; }
    bool installUpdate(const updates::Job& job, std::wstring& message) override {
        return updates::installUpdate(job, updates::platformInstall(), message);
    }
    void exitProgram() override { zelk::exitProgram(); }
    std::shared_ptr<updates::Job> startUpdateJob(
        const std::optional<updates::UpdateInfo>& info) override {
        return updates::startUpdateJob(info);
    }
};

// Created at the first call and kept until the program ends. The host has no fields, so sharing
// one object carries nothing over from one call to the next.
ControllerUpdateHost& host() {
    static ControllerUpdateHost instance;
    return instance;
}

}  // namespace

void pollUpdate() {
    updates::pollUpdate(app().update, host());
}

// A job counts as running for as long as the state holds it, so this stays true for an ended job
// until its pointer is cleared.
bool updateJobRuns() {
    return static_cast<bool>(app().update.updateJob);
}

bool updateDownloading() {
    const auto& job = app().update.updateJob;
    return job && job->download;
}

bool updateAvailable() {
    return !app().update.knownUpdate.version.empty();
}

std::wstring knownUpdateVersion() {
    return app().update.knownUpdate.version;
}

// Does nothing while a job is held, or when a download is asked for with no known version;
// interactive then keeps its old value, so the held job is not relabelled. Only a check moves
// nextUpdateCheck, and it does so before the job starts, so a check that fails still waits the
// full interval.
void startUpdateJob(bool downloadKnownUpdate, bool interactive) {
    updates::UpdateState& state = app().update;
    if (state.updateJob || (downloadKnownUpdate && state.knownUpdate.version.empty())) {
        return;
    }
    if (downloadKnownUpdate) {
        state.updateJob = host().startUpdateJob(state.knownUpdate);
    } else {
        state.nextUpdateCheck = host().tickCount() + updates::kCheckInterval;
        state.updateJob = host().startUpdateJob(std::nullopt);
    }
    state.interactive = interactive;
}

void updateQuestion(bool interactive) {
    updates::updateQuestion(app().update, host(), interactive);
}

void autoUpdateCheckSwitched(bool on) {
    if (on) {
        // GetTickCount64 counts milliseconds, so the next check falls due one second from now: at
        // tick 50,000 it is set to 51,000.
        app().update.nextUpdateCheck = GetTickCount64() + 1'000;
    }
}

}  // namespace zelk::hooks
