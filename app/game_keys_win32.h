#pragma once

#include <windows.h>

#include <cstdint>

#include "app/controller_flags.h"
#include "base/platform_types.h"
#include "input/game_keys_rules.h"
#include "input/game_keys_thread_win32.h"
#include "settings/app_settings.h"

namespace zelk {

// What the in-game keys need from the controller.
class GameKeysHost {
public:
    virtual ~GameKeysHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual const AppSettings& appSettings() = 0;
    virtual WindowHandle findGameWindow(bool allowFullScreenTest) = 0;
    // The Start and Stop keys and what is registered (the exclusive flag is
    // the game keys' own, from the settings).
    virtual GameKeyBindings keyBindings() = 0;
    virtual void keyAction(int action) = 0;
};

// The in-game keys: the thread with the low-level hook while a game is in
// front, configured from the controller's tick, and its reports on
// kMessageGameKeys.
class GameKeys {
public:
    GameKeys(HWND mainWindow, GameKeysHost& host) : window_(mainWindow), host_(host) {}
    GameKeys(const GameKeys&) = delete;
    GameKeys& operator=(const GameKeys&) = delete;

    // Starts, restarts or stops the thread for the game in front now.
    void update();
    void stop();
    // The thread's kMessageGameKeys.
    void onEvents();
    // The in-game path of raw keyboard input: the key action (kHotkeyIdStart
    // or kHotkeyIdStop) that a raw key event starts while the watched game
    // is in front and keys are accepted, else 0.
    int rawKeyAction(std::uint32_t virtualKey, std::uint32_t scanCode, bool extended, bool down,
                     std::uint32_t modifiers);

private:
    GameKeysPlan wantedPlan();
    bool mayFire(int index, std::uint32_t now) const;
    void fire(int index, std::uint32_t now);

    HWND window_;
    GameKeysHost& host_;
    GameKeysThread thread_;
    // What the running thread was started with (target null = none).
    GameKeysPlan runningPlan_;
    // The last time each in-game key fired (Start, Stop, quick, fallback), so
    // that one press reported by the hook and by polling acts once.
    std::uint32_t lastFire_[4] = {0, 0, 0, 0};
    bool fired_[4] = {false, false, false, false};
    // Raw input's "down" flags of Start and Stop while the thread runs.
    RawGameKeyFlags rawFlags_;
};

}  // namespace zelk
