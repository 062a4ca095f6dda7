#pragma once

#include <windows.h>

#include <cstdint>

#include "app/controller_flags.h"
#include "base/platform_types.h"
#include "input/game_keys_rules.h"
#include "input/game_keys_thread_win32.h"
#include "input/key_detection.h"
#include "settings/app_settings.h"

namespace zelk {

// What the in-game keys need from the controller.
class GameKeysHost {
public:
    virtual ~GameKeysHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual const AppSettings& appSettings() = 0;
    virtual WindowHandle findGameWindow(bool allowFullScreenTest) = 0;
    // The Start, Stop and quick-panel keys and what is registered (the
    // exclusive flag is the game keys' own, from the settings).
    virtual GameKeyBindings keyBindings() = 0;
    virtual void keyAction(int action) = 0;
};

// The in-game keys: the thread with the low-level hook while a game is in
// front, configured from the controller's tick, its reports on
// kMessageGameKeys and the in-game path of raw input. They fire the press
// records the global keys' detectors share, so one press acts once.
class GameKeys {
public:
    GameKeys(HWND mainWindow, GameKeysHost& host, KeyDetectionState& pressRecords)
        : window_(mainWindow), host_(host), records_(pressRecords) {}
    GameKeys(const GameKeys&) = delete;
    GameKeys& operator=(const GameKeys&) = delete;

    // Starts, restarts or stops the thread for the game in front now.
    void update();
    void stop();
    // The thread's kMessageGameKeys.
    void onEvents();
    // The in-game path of raw keyboard input, run first: the key action
    // (kHotkeyIdStart or kHotkeyIdStop) that a raw key event starts while the
    // watched game is in front and keys are accepted, else 0. `modifiers`
    // are those held, as raw input tracks them.
    int rawKeyAction(const RawKeyEvent& event, std::uint32_t modifiers);
    // The thread runs with its keyboard hook in place.
    bool hooked() const { return thread_.running() && thread_.hookInstalled(); }
    // The game and the keys the running thread watches (no target: none).
    const GameKeysPlan& plan() const { return runningPlan_; }

private:
    GameKeysPlan wantedPlan();
    // The thread runs, its game is in front and keys are accepted.
    bool gameInFront();

    HWND window_;
    GameKeysHost& host_;
    KeyDetectionState& records_;
    GameKeysThread thread_;
    // What the running thread was started with (target null = none).
    GameKeysPlan runningPlan_;
    // Raw input's "down" flags of Start and Stop while the thread runs.
    RawGameKeyFlags rawFlags_;
};

}  // namespace zelk
