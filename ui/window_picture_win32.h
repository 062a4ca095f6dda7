#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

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

// The window's picture once it has painted: more than a background, mostly
// `background`, and the same in two captures in a row (its parts paint one
// after another). The last capture when that does not happen in timeoutMs.
WindowPicture capturePainted(HWND window, std::uint32_t background, int timeoutMs);
// The same for a window of any background: more than a background, the same
// in two captures in a row.
WindowPicture capturePainted(HWND window, int timeoutMs);

// Writes the picture as a PNG file (GDI+ started).
bool savePicturePng(const WindowPicture& picture, const std::wstring& path);

}  // namespace zelk
