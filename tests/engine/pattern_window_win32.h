#pragma once

#include <windows.h>

#include <cstdint>

namespace zelk::test {

// A topmost pop-up window painted with four quadrants: red top left, green
// top right, blue bottom left, white bottom right. Under Wine GDI reads back
// only what Wine itself drew, so capture tests look at this window.
class PatternWindow {
public:
    PatternWindow(int x, int y, int width, int height);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND handle() const { return window_; }
    RECT rect() const { return {x_, y_, x_ + width_, y_ + height_}; }
    // Whether the screen shows the pattern yet (Wine paints asynchronously).
    bool waitUntilShown();

    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kGreen = RGB(0, 255, 0);
    static constexpr COLORREF kBlue = RGB(0, 0, 255);
    static constexpr COLORREF kWhite = RGB(255, 255, 255);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int x_;
    int y_;
    int width_;
    int height_;
    HWND window_ = nullptr;
};

// A frame pixel as 0xRRGGBB.
std::uint32_t rgbAt(const std::uint8_t* bgr);
std::uint32_t rgbOf(COLORREF colour);

// Runs the window messages waiting on this thread.
void pumpMessages();

}  // namespace zelk::test
