#pragma once

#include <windows.h>

#include <string>

namespace zelk::test {

// A top-level window of the test standing in for a game or another program:
// its own class name (so it can pose as "UnityWndClass" or a browser), title,
// styles and place. Destroyed with the object.
class TestWindow {
public:
    TestWindow(const std::wstring& className, const std::wstring& title, RECT rect,
               DWORD style = WS_POPUP, DWORD exStyle = 0, WNDPROC procedure = DefWindowProcW);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }
    // Brings the window to the front; false when the desktop refuses.
    bool bringToFront();

private:
    HWND window_ = nullptr;
};

void pumpTestMessages();

// One key event through SendInput, as the keyboard sends it.
void sendKey(WORD virtualKey, WORD scanCode, bool down);

// The primary monitor's rectangle.
RECT primaryMonitorRect();

}  // namespace zelk::test
