#pragma once

#include <cstdint>
#include <string>

#include "base/platform_types.h"
#include "ui/panel_buttons.h"

// The controller's calls into the subsystems that are built on top of it:
// keys, in-game keys, games, autostart, indicator, notices, game button,
// tray menu, replay buffer, library, export, updates, settings menu and the
// quick panel. Each is defined in its subsystem's own file, so the
// controller never includes their windows or threads.
namespace zelk::hooks {

// Hotkeys and key capture.
void registerHotkeys();
void unregisterHotkeys();
bool registerRawInput();
void unregisterRawInput();
void onHotkey(std::uintptr_t id, std::intptr_t lParam);
void onRawInput(std::intptr_t input);
void pollKeys();
void startKeyCapture(PanelButton id);  // StartKey or StopKey; a second press cancels
void cancelKeyCapture();       // re-registers the hotkeys
void evaluateCapturedKey(unsigned virtualKey);
std::wstring keyName(std::uint32_t code);

// In-game keys.
void updateGameKeyThread();
void stopGameKeyThread();
void onGameKeyEvents();

// Games and the wait for one.
WindowHandle findGameWindow(bool allowFullScreenTest);
bool startGameRecording(WindowHandle window, bool asWait);
void stepGameWait();
void openGameMenu();
void restoreMonitorSelection();
void forgetGameWindow();

// Autostart shortcut.
bool readAutostartState();
void toggleAutostart();

// Recording indicator.
void updateIndicator();
void repaintIndicatorBlink();
void hideIndicator();
void destroyIndicator();

// Notices and cues.
void playStartCue();
void playSaveCue();
// `video` is the file the notice's two buttons act on (none for a plain notice).
void showNotice(const std::wstring& title, const std::wstring& text,
                const std::wstring& video = {});
void hideNotice();
void destroyNotice();

// Game button.
bool updateGameButton();  // true when its visibility changed
bool gameButtonVisible();
bool gameButtonAccepts(WindowHandle window);
void destroyGameButton();

// Tray menu.
void showTrayMenu();

// Replay buffer and its bar.
bool replayRuns();
void toggleReplayBuffer();
void stopReplayBuffer();
void updateReplayBar();
// The path of the last saved replay, taken out of the replay block (empty
// when none was saved since).
std::wstring takeSavedReplayPath();
// Why the last replay save failed (the buffer goes on), taken out of the
// replay block (empty when no save failed since).
std::wstring takeReplaySaveFailure();
// The replay thread ended by itself and has not been joined yet.
bool replayEndedByItself();
// What a replay thread that ended by itself left behind (read after
// stopReplayBuffer joined it).
std::wstring replayError();

// Library.
void openGallery();
void rebuildRecentRecordings();
bool copyFileToClipboard(const std::wstring& path);
// The notice's buttons: an order number for the video, a copy for a messenger.
void openOrderNumberDialog(const std::wstring& video);
void copyVideo(const std::wstring& video);

// Export.
bool exportRuns();
void joinExportThread();
void onExportFinished(bool copyToClipboard, bool nvenc);

// Updates.
void pollUpdate();
bool updateJobRuns();
bool updateDownloading();
bool updateAvailable();
// The version of the update already found, empty when none is known.
std::wstring knownUpdateVersion();
// Starts the update job: the download of the known update, or a check.
void startUpdateJob(bool downloadKnownUpdate, bool interactive);
// The update question: interactive from command 15 and the tray menu.
void updateQuestion(bool interactive);
// AutoUpdateCheck was switched on or off in the tray menu.
void autoUpdateCheckSwitched(bool on);

// Settings menu and quick panel.
void openSettingsMenu();
void toggleQuickPanel();
void hideQuickPanel();
void repaintQuickPanel();
// With rebuild the recent list is read again first and the panel takes its
// new height; nothing happens while the panel is hidden.
void refreshQuickPanel(bool rebuild);
void placeQuickPanel();
bool quickPanelVisible();
WindowHandle quickPanelWindow();
void destroyQuickPanel();

}  // namespace zelk::hooks
