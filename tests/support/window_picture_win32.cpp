/*
 * Saves test pictures as PNG files in one folder, found from the running executable's own path, so
 * the current directory doesn't matter.
 */
#include "tests/support/window_picture_win32.h"

namespace zelk::test {

std::wstring screenshotFolder() {
    wchar_t module[MAX_PATH];
    std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    // <build>/windows/tests/x.exe → <build>/screenshots
    for (int i = 0; i < 3; ++i) {
        path = path.substr(0, path.find_last_of(L'\\'));
    }
    path += L"\\screenshots";
    // Fails when the folder already exists, which is fine here.
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

bool savePicture(const WindowPicture& picture, const std::wstring& name) {
    return savePicturePng(picture, screenshotFolder() + L"\\" + name + L".png");
}

}  // namespace zelk::test
