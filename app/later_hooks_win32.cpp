#include <windows.h>

#include "app/app_context.h"
#include "app/later_hooks.h"
#include "app/controller_win32.h"

// The subsystems built on top of the controller fill these in; until then
// each keeps the behaviour noted beside it.
namespace zelk::hooks {

void updateGameKeyThread() {}
void stopGameKeyThread() {}
void onGameKeyEvents() {}

WindowHandle findGameWindow(bool) {
    return nullptr;
}
bool startGameRecording(WindowHandle, bool) {
    return false;
}
void stepGameWait() {}
void openGameMenu() {}
void restoreMonitorSelection() {}
void forgetGameWindow() {}

bool readAutostartState() {
    return false;
}
void toggleAutostart() {}

bool updateGameButton() {
    return false;
}
bool gameButtonVisible() {
    return false;
}
bool gameButtonAccepts(WindowHandle) {
    return false;
}
void destroyGameButton() {}

void showTrayMenu() {}

bool replayRuns() {
    return false;
}
void toggleReplayBuffer() {}
void stopReplayBuffer() {}
void updateReplayBar() {}
std::wstring takeSavedReplayPath() {
    return {};
}
bool replayEndedByItself() {
    return false;
}
std::wstring replayError() {
    return {};
}

void openGallery() {}
void rebuildRecentRecordings() {}
bool copyFileToClipboard(const std::wstring&) {
    return false;
}
void openOrderNumberDialog(const std::wstring&) {}
void copyVideo(const std::wstring&) {}

bool exportRuns() {
    return false;
}
void joinExportThread() {}
void onExportFinished(bool, bool) {}

void pollUpdate() {}
bool updateJobRuns() {
    return false;
}
bool updateDownloading() {
    return false;
}
bool updateAvailable() {
    return false;
}
std::wstring knownUpdateVersion() {
    return {};
}
void startUpdateJob(bool, bool) {}

void openSettingsMenu() {}
void toggleQuickPanel() {}
void hideQuickPanel() {}
void repaintQuickPanel() {}
void placeQuickPanel() {}
bool quickPanelVisible() {
    return false;
}
WindowHandle quickPanelWindow() {
    return nullptr;
}
void destroyQuickPanel() {}

}  // namespace zelk::hooks
