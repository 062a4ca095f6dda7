#include <windows.h>

#include <algorithm>
#include <vector>

#include "library/catalogue.h"

namespace zelk {

void sortGalleryPaths(std::vector<std::wstring>& paths) {
    // A file name is the tail of its path, so it is terminated already.
    std::sort(paths.begin(), paths.end(), [](const std::wstring& a, const std::wstring& b) {
        return lstrcmpiW(fileNameOf(a).data(), fileNameOf(b).data()) > 0;
    });
}

}  // namespace zelk
