/*
 * Puts a known four-colour picture on the screen so that a capture can be compared with colours
 * the test chose. The constructor creates and shows the window, waitUntilShown polls the screen
 * until the paint has arrived, and the destructor removes it. All three pump messages, since a
 * window gets its messages only on the thread that created it.
 */
#include "tests/engine/pattern_window_win32.h"

namespace zelk::test {

namespace {

constexpr wchar_t kClassName[] = L"ZelkCapturePattern";

void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT area{left, top, right, bottom};
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

}  // namespace

LRESULT CALLBACK PatternWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // The right and bottom quadrants run to the client edge, so an odd size leaves no gap: a
        // width of 5 gives columns 0 to 1 and 2 to 4.
        const int midX = client.right / 2;
        const int midY = client.bottom / 2;
        fill(dc, 0, 0, midX, midY, kRed);
        fill(dc, midX, 0, client.right, midY, kGreen);
        fill(dc, 0, midY, midX, client.bottom, kBlue);
        fill(dc, midX, midY, client.right, client.bottom, kWhite);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

PatternWindow::PatternWindow(int x, int y, int width, int height)
    : x_(x), y_(y), width_(width), height_(height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PatternWindow::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // A pop-up without a border has a client area as large as the window, so the pattern fills
    // exactly the rectangle that rect() reports.
    window_ =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"pattern", WS_POPUP, x, y,
                        width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        pumpMessages();
    }
}

PatternWindow::~PatternWindow() {
    if (window_) {
        DestroyWindow(window_);
        pumpMessages();
    }
}

bool PatternWindow::waitUntilShown() {
    if (!window_) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    bool shown = false;
    // Polls the screen, not a clock: Wine hands the painting to the X server.
    for (int attempt = 0; attempt < 200 && !shown; ++attempt) {
        pumpMessages();
        // Two opposite corners, two pixels in from the edge: (2, 2) and (97, 97) for a 100 by 100
        // window at the origin. The attempts end after about two seconds of sleeping.
        shown = GetPixel(screen, x_ + 2, y_ + 2) == kRed &&
                GetPixel(screen, x_ + width_ - 3, y_ + height_ - 3) == kWhite;
        if (!shown) {
            Sleep(10);
        }
    }
    ReleaseDC(nullptr, screen);
    return shown;
}

std::uint32_t rgbAt(const std::uint8_t* bgr) {
    return (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0];
}

// A COLORREF keeps red in its lowest byte, so kRed, 0x0000FF as a number, becomes 0xFF0000 here.
std::uint32_t rgbOf(COLORREF colour) {
    return (std::uint32_t{GetRValue(colour)} << 16) | (std::uint32_t{GetGValue(colour)} << 8) |
           GetBValue(colour);
}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace zelk::test
