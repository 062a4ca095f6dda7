#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

namespace zelk {

// Writes a bitmap as a PNG file through GDI+'s encoder; false on failure.
bool savePng(Gdiplus::Bitmap& bitmap, const std::wstring& path);

// A picture of a window as the screen shows it, saved as PNG.
bool saveWindowPng(HWND window, const std::wstring& path);

}  // namespace zelk
