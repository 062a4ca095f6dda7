/*
 * Creates real windows and key input for tests. The windows have no message loop of their own:
 * messages are handled only when pumpTestMessages runs, which the constructor, the destructor and
 * bringToFront do themselves. A test that waits for a window to react must pump too, on the thread
 * that created it.
 */
#include "tests/support/test_window_win32.h"

namespace zelk::test {

void pumpTestMessages() {
    MSG message;
    // The null window takes messages for every window of the calling thread; the loop ends once
    // the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void sendKey(WORD virtualKey, WORD scanCode, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

RECT primaryMonitorRect() {
    // The primary monitor's top left corner is always (0, 0) in desktop coordinates.
    const POINT origin{0, 0};
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set first.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcMonitor;
}

TestWindow::TestWindow(const std::wstring& className, const std::wstring& title, RECT rect,
                       DWORD style, DWORD exStyle, WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // The rectangle covers the whole window, frame included: left 100 and right 740 give a width
    // of 640.
    window_ = CreateWindowExW(exStyle, className.c_str(), title.c_str(), style, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_) {
        ShowWindow(window_, SW_SHOWNORMAL);
        // Paints at once instead of waiting for the queue to run dry.
        UpdateWindow(window_);
        pumpTestMessages();
    }
}

TestWindow::~TestWindow() {
    if (window_) {
        DestroyWindow(window_);
        pumpTestMessages();
    }
}

bool TestWindow::bringToFront() {
    // At most 100 tries, 10 ms apart, so about a second before giving up.
    for (int attempt = 0; attempt < 100 && GetForegroundWindow() != window_; ++attempt) {
        SetForegroundWindow(window_);
        pumpTestMessages();
        if (GetForegroundWindow() != window_) {
            Sleep(10);
        }
    }
    return GetForegroundWindow() == window_;
}

}  // namespace zelk::test
