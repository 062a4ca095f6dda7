#include "base/path_names.h"

#include "base/file_system.h"

namespace zelk {

std::size_t fileNameStart(std::wstring_view path) {
    // Windows takes '/' for '\\' too; on Linux '/' is the separator itself.
    const wchar_t separator = pathSeparator();
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == separator || path[i - 1] == L'/') {
            return i;
        }
    }
    return 0;
}

std::wstring_view fileNameOf(std::wstring_view path) {
    return path.substr(fileNameStart(path));
}

}  // namespace zelk
