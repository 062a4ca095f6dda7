#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "cli/recordings_folder.h"

namespace zelk::cli {

std::wstring defaultRecordingsFolder() {
    PWSTR videos = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Videos, KF_FLAG_CREATE, nullptr, &videos);
    std::wstring folder;
    if (SUCCEEDED(hr) && videos) {
        folder = videos;
    }
    CoTaskMemFree(videos);
    if (folder.empty()) {
        return {};
    }
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    folder += L"Зелк";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {};
    }
    return folder;
}

}  // namespace zelk::cli
