#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// The pixels of a window as the screen shows it, #RRGGBB, row by row.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // How many pixels have exactly this colour.
    std::size_t count(std::uint32_t rgb) const;
    // Fewer than three colours: nothing but a background was painted.
    bool blank() const;
};

WindowPicture captureWindow(HWND window);
// The pixels of a GDI+ bitmap (alpha dropped).
WindowPicture pictureOf(Gdiplus::Bitmap& bitmap);

// Pixels that differ between two pictures of the same size (all of them
// when the sizes differ).
std::size_t differingPixels(const WindowPicture& a, const WindowPicture& b);

// <build>/screenshots, made when missing: the pictures of every test.
std::wstring screenshotFolder();

// Keeps the picture as <build>/screenshots/<name>.png (GDI+ started).
bool savePicture(const WindowPicture& picture, const std::wstring& name);

}  // namespace zelk::test
