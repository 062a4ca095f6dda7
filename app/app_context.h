#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/platform_types.h"
#include "engine/session/session.h"
#include "settings/app_settings.h"
#include "ui/app_state.h"
#include "ui/panel_model.h"
#include "updates/update_poll.h"

namespace zelk {

// The application state, owned and touched only by the UI thread (the
// session object is shared with the session thread through its atomics).
struct AppContext {
    AppState state = AppState::Idle;
    bool exiting = false;
    bool modalOpen = false;
    bool hiddenToTray = false;
    bool trayIconPresent = false;
    bool startedWithTray = false;

    // Key capture and the registered keys.
    PanelButton keyCapture = PanelButton::None;
    std::wstring keyCaptureHint;
    std::uint32_t startKey = 220;
    std::uint32_t stopKey = 220;
    bool startRegistered = false;
    bool stopRegistered = false;
    bool fallbackRegistered = false;
    std::wstring quickKeyLabel;
    bool rawInputRegistered = false;

    // The wait for a game window and the game of the running recording.
    WindowHandle waitWindow = nullptr;
    std::uint32_t waitPid = 0;
    std::uint64_t waitDeadline = 0;
    bool autoRecord = false;
    WindowHandle recordGameWindow = nullptr;
    std::uint32_t recordGamePid = 0;
    WindowHandle menuGameWindow = nullptr;
    std::uint32_t menuGamePid = 0;

    std::uint32_t recordStartTick = 0;
    std::uint32_t lastToggleTick = 0;
    std::wstring lastSavedPath;
    std::int64_t lastDurationSeconds = 0;
    std::uint64_t indicatorLingerUntil = 0;

    std::vector<MonitorEntry> monitors;
    std::size_t selectedMonitor = 0;
    std::wstring savedMonitorName;
    Rect captureRect;
    std::uint64_t recordingStartTime = 0;  // UTC FILETIME

    std::thread sessionThread;
    updates::UpdateState update;

    AppSettings settings;
    std::wstring ffmpegPath;
    Session session;

    // Start-up values.
    WindowHandle mainWindow = nullptr;
    unsigned taskbarCreatedMessage = 0;
    void* idleIcon = nullptr;
    void* recordingIcon = nullptr;
    std::wstring programPath;
    std::wstring shortcutPath;
    std::wstring hotkeysFile;
    bool autostart = false;

    // Animations of the panel (GetTickCount values, 0 = none).
    std::uint32_t switchAnimationStart[4] = {0, 0, 0, 0};  // the four switches
    std::uint32_t stateAnimationStart = 0;
    bool animationsEnabled = false;
    AppState animatedState = AppState::Idle;
    bool startCuePending = false;

    bool gameWait() const { return waitWindow != nullptr || waitPid != 0; }
    bool sessionThreadExists() const { return sessionThread.joinable(); }
};

AppContext& app();

}  // namespace zelk
