/*
 * Reads a file's size through a handle and falls back to a query by path when the open or the size
 * call fails.
 */
#include <windows.h>

#include "base/file_size.h"
#include "base/unique_handle_win32.h"

namespace zelk {

bool readFileSize(const std::wstring& path, std::uint64_t& bytes) {
    // Attribute access with every sharing mode never disturbs the writer that
    // holds the file open.
    UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.get(), &size)) {
            bytes = static_cast<std::uint64_t>(size.QuadPart);
            return true;
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    // The cast comes before the shift, which would otherwise push the high half out of 32 bits.
    // High 1 and low 5 give 4294967301.
    bytes = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

}  // namespace zelk
