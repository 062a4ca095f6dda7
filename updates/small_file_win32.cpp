/*
 * Reads a whole file into a string with one ReadFile call, after checking its size against the
 * caller's limit.
 */
#include <windows.h>

#include "base/unique_handle_win32.h"
#include "updates/small_file.h"

namespace updates {

bool readSmallFile(const std::wstring& path, std::size_t maximum, std::string& out) {
    zelk::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > maximum) {
        return false;
    }
    out.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file succeeds without a read. A short read fails, although out has already been
    // resized by then.
    return out.empty() ||
           (ReadFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &got, nullptr) &&
            got == out.size());
}

}  // namespace updates
