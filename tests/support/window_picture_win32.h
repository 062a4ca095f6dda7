#pragma once

#include <windows.h>

#include <string>

#include "ui/window_picture_win32.h"

namespace zelk::test {

using zelk::captureWindow;
using zelk::differingPixels;
using zelk::pictureOf;
using zelk::WindowPicture;

// <build>/screenshots, made when missing: the pictures of every test.
std::wstring screenshotFolder();

// Keeps the picture as <build>/screenshots/<name>.png (GDI+ started).
bool savePicture(const WindowPicture& picture, const std::wstring& name);

}  // namespace zelk::test
