#include <algorithm>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/name_order.h"

namespace zelk {

void sortGalleryPaths(std::vector<std::wstring>& paths) {
    // Each name's weights once, not at every comparison.
    struct Keyed {
        std::string key;
        std::wstring path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(paths.size());
    for (std::wstring& path : paths) {
        keyed.push_back({nameSortKey(fileNameOf(path)), std::move(path)});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i] = std::move(keyed[i].path);
    }
}

}  // namespace zelk
