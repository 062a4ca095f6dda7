/*
 * Copies the path the shell allocates into a string and releases the shell's buffer.
 */
#include "base/known_folder_win32.h"

namespace zelk {

std::wstring knownFolderPath(REFKNOWNFOLDERID id, DWORD flags) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) {
        result = path;
    }
    // Runs after a failure too; a null pointer is ignored.
    CoTaskMemFree(path);
    return result;
}

}  // namespace zelk
