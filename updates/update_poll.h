#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "updates/update_job.h"

namespace updates {

// The update state the application keeps on its UI thread.
struct UpdateState {
    std::shared_ptr<Job> updateJob;
    UpdateInfo knownUpdate;  // empty version: none known
    std::uint64_t nextUpdateCheck = 0;
    bool interactive = false;  // the running job was started by the user
};

enum class BoxIcon { Information, Warning };

// What the update steps need from the application; the application's
// controller implements it over its context and windows.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual std::uint64_t tickCount() = 0;
    virtual bool autoUpdateCheck() = 0;
    virtual bool replayOrExportRunning() = 0;
    // Idle, no key capture, the main window enabled, not exiting, no modal
    // window of the program open.
    virtual bool idleAndFree() = 0;
    virtual bool gameWaitExists() = 0;
    virtual void refreshUi() = 0;
    virtual void showBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon) = 0;
    // The Yes / No question of installQuestion(version), with the modal flag
    // set while it is open; true for Yes.
    virtual bool askToInstall(const std::wstring& version) = 0;
    // The tray balloon, only while the tray icon exists.
    virtual void showUpdateBalloon(const std::wstring& version) = 0;
    virtual void saveSettings() = 0;
    virtual void setModal(bool modal) = 0;
    virtual bool installUpdate(const Job& job, std::wstring& message) = 0;
    virtual void exitProgram() = 0;
    virtual std::shared_ptr<Job> startUpdateJob(const std::optional<UpdateInfo>& info) = 0;
};

constexpr std::uint64_t kCheckInterval = 86'400'000;  // 24 h
constexpr std::uint64_t kRetryInterval = 3'600'000;   // 1 h after a failure

// The update question: command 15 and the tray menu (interactive), or
// pollUpdate (not interactive, always a check).
void updateQuestion(UpdateState& state, UpdateHost& host, bool interactive);

// The automatic update step, from the UI thread's 100 ms timer while idle.
void pollUpdate(UpdateState& state, UpdateHost& host);

}  // namespace updates
