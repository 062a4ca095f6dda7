/*
 * Takes pictures of windows from the screen and compares, measures and saves them. Every picture
 * holds rows top down with the top byte cleared, so pixels from the screen and from GDI+ bitmaps
 * compare directly as 0xRRGGBB. A failed capture is an empty picture with zero size. The
 * capturePainted overloads repeat captures until the window looks finished or time runs out, and
 * hand back the last capture in both cases.
 */
#include "ui/window_picture_win32.h"

#include <optional>
#include <unordered_set>

#include "base/dib_section_win32.h"
#include "base/gdi_handles_win32.h"
#include "ui/png_file_win32.h"

namespace zelk {

// Pass rgb with a zero top byte, or nothing matches.
std::size_t WindowPicture::count(std::uint32_t rgb) const {
    std::size_t n = 0;
    for (std::uint32_t pixel : pixels) {
        n += pixel == rgb ? 1 : 0;
    }
    return n;
}

// Fewer than three distinct colours count as blank, so a plain background with one more colour
// still does, and so does an empty picture. The scan stops at the third colour.
bool WindowPicture::blank() const {
    std::unordered_set<std::uint32_t> colours;
    for (std::uint32_t pixel : pixels) {
        if (colours.insert(pixel).second && colours.size() >= 3) {
            return false;
        }
    }
    return true;
}

// Copies from the screen, not from the window itself, so anything covering the window is in the
// picture too. The rectangle includes the window's frame.
WindowPicture captureWindow(HWND window) {
    WindowPicture picture;
    RECT rect{};
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) {
        return picture;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const UniqueScreenDc screen(GetDC(nullptr));
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    void* bits = nullptr;
    const UniqueBitmap bitmap = createTopDownDib(width, height, bits);
    if (!memory || !bitmap || !bits) {
        return picture;
    }
    HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
    // GDI may batch the copy; it has to be finished before bits is read directly.
    GdiFlush();
    // The bitmap must leave the DC before the handles are released.
    SelectObject(memory.get(), old);
    picture.width = width;
    picture.height = height;
    const auto* source = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(source, source + static_cast<std::size_t>(width) * height);
    for (std::uint32_t& pixel : picture.pixels) {
        pixel &= 0xFFFFFF;
    }
    return picture;
}

WindowPicture pictureOf(Gdiplus::Bitmap& bitmap) {
    WindowPicture picture;
    picture.width = static_cast<int>(bitmap.GetWidth());
    picture.height = static_cast<int>(bitmap.GetHeight());
    Gdiplus::BitmapData data{};
    Gdiplus::Rect all(0, 0, picture.width, picture.height);
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) !=
        Gdiplus::Ok) {
        // The size is already set by now, so a fresh picture is returned to keep size and pixels
        // in agreement.
        return {};
    }
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // Stride can exceed the row's own bytes or be negative, so each row is addressed from
        // Scan0.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const BYTE*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride);
        for (int x = 0; x < picture.width; ++x) {
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = row[x] & 0xFFFFFF;
        }
    }
    bitmap.UnlockBits(&data);
    return picture;
}

std::size_t differingPixels(const WindowPicture& a, const WindowPicture& b) {
    if (a.width != b.width || a.height != b.height) {
        // Different sizes count as wholly different: 10 × 10 against 10 × 20 gives 200.
        return std::max(a.pixels.size(), b.pixels.size());
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return n;
}

namespace {

// Finished means two captures in a row are equal, not blank and, when a background is given, more
// than a third of that colour: over 100 of 300 pixels. This keeps a half-drawn window from being
// accepted while it still changes.
WindowPicture waitForPicture(HWND window, const std::optional<std::uint32_t>& background,
                             int timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    WindowPicture picture = captureWindow(window);
    for (;;) {
        WindowPicture next = captureWindow(window);
        const bool painted = !next.blank() &&
                             (!background || next.count(*background) > next.pixels.size() / 3) &&
                             differingPixels(picture, next) == 0;
        picture = std::move(next);
        // The deadline is checked after a capture, so even a timeout of 0 takes two. On timeout
        // the picture may be unfinished or empty, and callers have to check it.
        if (painted || GetTickCount64() >= deadline) {
            return picture;
        }
        // The window paints on its own thread: give it the processor.
        Sleep(15);
    }
}

}  // namespace

WindowPicture capturePainted(HWND window, std::uint32_t background, int timeoutMs) {
    return waitForPicture(window, background, timeoutMs);
}

WindowPicture capturePainted(HWND window, int timeoutMs) {
    return waitForPicture(window, std::nullopt, timeoutMs);
}

bool savePicturePng(const WindowPicture& picture, const std::wstring& path) {
    if (picture.pixels.empty()) {
        return false;
    }
    std::vector<std::uint32_t> argb(picture.pixels);
    for (std::uint32_t& pixel : argb) {
        // Pictures carry no alpha; without this the PNG would be fully transparent.
        pixel |= 0xFF000000u;
    }
    // The bitmap uses argb's memory without copying it, so argb has to outlive it.
    Gdiplus::Bitmap bitmap(picture.width, picture.height, picture.width * 4, PixelFormat32bppARGB,
                           reinterpret_cast<BYTE*>(argb.data()));
    return savePng(bitmap, path);
}

}  // namespace zelk
