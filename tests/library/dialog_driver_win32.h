#pragma once

#include <windows.h>

#include <string>

namespace zelk::test {

// Waits (up to 15 s) for a visible dialog window with this caption; null
// when none came.
HWND waitForDialog(const wchar_t* caption);
// Waits (up to 15 s) until the window is gone.
bool waitUntilGone(HWND window);

std::wstring windowText(HWND window);
// The text of a message box: its static child that carries text.
std::wstring messageBoxText(HWND box);
// Sets a control's text as typing would (the edit notifies its dialog).
void setText(HWND dialog, int id, const std::wstring& text);
// Presses a button of the dialog as a click does.
void press(HWND dialog, int id);

// A PNG of the window as it is on the screen, in build/screenshots/name.png.
bool saveScreenshot(HWND window, const std::wstring& name);

}  // namespace zelk::test
