#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "base/known_folder_win32.h"
#include "cli/recordings_folder.h"

namespace zelk::cli {

std::wstring defaultRecordingsFolder() {
    std::wstring folder = knownFolderPath(FOLDERID_Videos, KF_FLAG_CREATE);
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

bool ensureFolder(const std::wstring& folder) {
    // SHCreateDirectoryExW makes every missing folder on the way; it wants a
    // full path, so a relative one is made full first.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    // For a buffer that is too small the result is the size needed, not zero.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    const int result = SHCreateDirectoryExW(nullptr, full, nullptr);
    if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS && result != ERROR_FILE_EXISTS) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(full);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace zelk::cli
