#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/controller_flags.h"
#include "base/platform_types.h"
#include "input/game_menu_labels.h"
#include "input/game_wait.h"
#include "input/game_window_rules.h"
#include "ui/panel_model.h"
#include "ui/popup_menu_model.h"

namespace zelk {

// What the games need from the controller.
class GamesHost {
public:
    virtual ~GamesHost() = default;
    virtual ControllerFlags flags() = 0;
    virtual void setModal(bool open) = 0;
    virtual const std::vector<MonitorEntry>& monitors() = 0;
    virtual std::size_t selectedMonitor() = 0;
    virtual void selectMonitor(std::size_t index) = 0;
    virtual void startRecording() = 0;
    virtual void refreshUi() = 0;
    virtual MenuLook menuLook() = 0;
};

// The window's process id, 0 when the window is gone (sends no message, so a
// hung window never blocks).
std::uint32_t windowProcessId(WindowHandle window);

// The game menu: its title lines, the windows to record (ids from 1), a
// grey line when there is none, and "Отмена" (id = count + 1).
std::vector<PopupMenuItem> gameMenuItems(const std::vector<GameMenuEntry>& entries);

// Games: which foreground window is one, the game menu, the wait for the
// chosen window and the recording of the game's monitor.
class Games {
public:
    Games(HWND mainWindow, GamesHost& host);
    Games(const Games&) = delete;
    Games& operator=(const Games&) = delete;

    // Waiting for a chosen game to come to the front.
    bool waiting() const { return wait_.waitWindow != nullptr || wait_.waitPid != 0; }
    bool autoRecord() const { return wait_.autoRecord; }
    // The game of the running recording, null for a plain one.
    WindowHandle recordGameWindow() const { return wait_.recordGameWindow; }
    std::uint32_t recordGamePid() const { return wait_.recordGamePid; }

    // The wait ends, and the automatic mode with it.
    void cancelWait();
    // The automatic mode ends; a wait stays.
    void stopAutoRecord() { wait_.autoRecord = false; }

    // The foreground window when it is a game (with the full-screen test, a
    // full-screen window counts too; with anyWindow, any normal window).
    WindowHandle findGameWindow(bool allowFullScreenTest);
    WindowHandle findGameWindowWith(bool anyWindow, bool allowFullScreenTest);

    // Starts a recording of the window's monitor; false when it cannot.
    bool startGameRecording(WindowHandle window, bool asWait);
    // One step of the wait for the chosen game.
    void stepWait();
    // The game menu of the panel's game button (its second press ends a wait).
    void openMenu();
    // A recording ended: with the automatic mode the wait comes back, and the
    // monitor chosen before the game's is selected again.
    void recordingEnded(bool exiting, bool failed, bool saved);
    // The exit: the menu's game is forgotten and the monitor put back.
    void forgetGameWindow();

private:
    class WaitHost;

    int modalBox(const wchar_t* text, const wchar_t* caption, UINT type);
    bool stillIdle();

    HWND window_;
    GamesHost& host_;
    GameWaitState wait_;
    // The one recogniser of the UI thread, so that the in-game keys, the
    // game button and the controller share its verdict cache and the menu's
    // game.
    GameRecognizer recognizer_;
};

}  // namespace zelk
