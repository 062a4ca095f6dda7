/*
 * Allocates a 32-bit pixel buffer that both GDI and plain memory writes can reach.
 */
#include "base/dib_section_win32.h"

namespace zelk {

UniqueBitmap createTopDownDib(int width, int height, void*& bits) {
    bits = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first in memory; a positive one would store the rows
    // bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) {
        bits = nullptr;
    }
    return bitmap;
}

}  // namespace zelk
