#pragma once

#include <windows.h>

#include "base/app_messages.h"
#include "ui/panel_model.h"
#include "zelk_version.h"

namespace zelk {

constexpr wchar_t kMainWindowClass[] = ZELK_WINDOW_CLASS;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Controller operations (UI thread only).
void startRecording();
void requestStop();
void showMainWindow();
void refreshUi();
void dispatchKeyAction(int action);
void exitProgram();
// The update question: interactive from the panel and the tray menu, not
// from the automatic step.
void askForUpdate(bool interactive);
// Writes the settings as at exit (before an update is installed).
void saveProgramSettings();
bool reloadMonitorList();

// The message loop's rules for a key press in the main window: true when the
// message was consumed.
bool handleKeyMessage(const MSG& message);

// The panel's cached background picture (the settings menu changes it).
class BackgroundPicture;
BackgroundPicture& panelBackground();

// What the panel shows now.
PanelView panelView();

}  // namespace zelk
