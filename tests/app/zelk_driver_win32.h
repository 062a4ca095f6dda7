#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "ui/panel_buttons.h"
#include "ui/window_picture_win32.h"

namespace zelk::test {

// The real Zelk.exe started as a user would start it.
class ZelkProcess {
public:
    explicit ZelkProcess(const std::wstring& arguments = L"");
    // Another build of the program, at program.
    ZelkProcess(const std::wstring& arguments, const std::wstring& program);
    ~ZelkProcess();  // ends a process the test left running
    bool started() const { return static_cast<bool>(process_); }
    DWORD id() const { return id_; }
    // Waits for the exit; -1 when it did not end in time.
    int waitExit(DWORD milliseconds);
    bool running() const;

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};

// Waits on a condition with a limit; true when it came true.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds);
// The same while this thread's messages are dispatched (for windows of the
// test's own thread).
bool pumpUntil(const std::function<bool()>& condition, DWORD milliseconds);

std::wstring windowText(HWND window);
// The main window of the running instance (class "ZelkRecorderWindow.1.22").
HWND findMainWindow();
std::vector<HWND> mainWindows();
// A message box (#32770) of the given process and the text of its static;
// with a caption, only a dialog of that caption.
HWND findMessageBox(DWORD processId, const wchar_t* caption = nullptr);
std::wstring messageBoxText(HWND box);
// A visible popup menu window (#32768) of the given process.
HWND findPopupMenu(DWORD processId);

// A click of a control of a dialog, by its id.
void clickButton(HWND dialog, int id);
// A click of one of the panel's buttons in the main window.
void clickButton(HWND main, PanelButton button);
// The panel's button as a child window of the main window.
HWND panelButton(HWND main, PanelButton button);
// Enter through SendInput into the foreground window.
void pressEnter(HWND window);
// One press and release of a key with modifiers, as the keyboard sends it.
void pressKey(WORD virtualKey, std::initializer_list<WORD> modifiers = {});
// The pointer to (x, y) on the screen.
void pointAt(int x, int y);
// A click of the left (or right) mouse button at (x, y) on the screen. The
// pointer moves there and both button events carry that point: under Wine a
// button event sent after SetCursorPos may still carry the earlier place.
void clickAt(int x, int y, bool right = false);

// The UI scale the program computes for the primary work area.
float programScale();

void emptyClipboard();
// The one file of a file drop on the clipboard; empty for anything else.
std::wstring clipboardFile();

// Saves a picture of the window into <build>/screenshots/<name>.png once it
// has painted (with `background`, once that colour covers a third of it),
// and checks that it is not blank.
WindowPicture keepPicture(HWND window, const std::wstring& name,
                          std::optional<std::uint32_t> background = std::nullopt);

}  // namespace zelk::test
