#include "ui/png_file_win32.h"

#include <vector>

#include "base/gdi_handles_win32.h"

namespace zelk {

namespace {

bool pngEncoder(CLSID& clsid) {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) {
        return false;
    }
    // The entries are followed by the strings they point to, so the buffer takes the reported byte
    // size, not count entries, and must outlive the search.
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
    // clsid is set only when pngEncoder succeeds, so Save must come second.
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
    const UniqueScreenDc screen(GetDC(nullptr));
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    const UniqueBitmap picture(CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory || !picture) {
        return false;
    }
    HGDIOBJ previous = SelectObject(memory.get(), picture.get());
    // Window coordinates are screen coordinates here, so whatever covers the window is captured
    // too.
    BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
    // Bitmap requires a handle that is not selected into a device context, so this comes first.
    SelectObject(memory.get(), previous);
    Gdiplus::Bitmap bitmap(picture.get(), nullptr);
    return savePng(bitmap, path);
}

}  // namespace zelk
