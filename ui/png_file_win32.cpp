#include "ui/png_file_win32.h"

#include <vector>

namespace zelk {

namespace {

bool pngEncoder(CLSID& clsid) {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) {
        return false;
    }
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) {
        return false;
    }
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

bool savePng(Gdiplus::Bitmap& bitmap, const std::wstring& path) {
    CLSID clsid;
    return pngEncoder(clsid) && bitmap.Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

bool saveWindowPng(HWND window, const std::wstring& path) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) {
        return false;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Copied from the screen: the window as it is shown, child windows and
    // all (Wine's PrintWindow leaves owner-drawn windows black).
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    bool saved = false;
    if (memory && picture) {
        HGDIOBJ previous = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        SelectObject(memory, previous);
        Gdiplus::Bitmap bitmap(picture, nullptr);
        saved = savePng(bitmap, path);
    }
    ReleaseDC(nullptr, screen);
    if (picture) {
        DeleteObject(picture);
    }
    if (memory) {
        DeleteDC(memory);
    }
    return saved;
}

}  // namespace zelk
