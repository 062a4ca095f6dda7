/*
 * Sorts recordings by file name, greatest first, by building one byte key for each name and
 * comparing only the keys. Small slots are sorted in place of the paths, which are then moved once
 * into their final order.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/catalogue.h"
#include "library/name_order.h"

namespace zelk {

void sortGalleryPaths(std::vector<std::wstring>& paths) {
    // Each name's weights once, all keys in one buffer; the sort then moves
    // only small slots and compares bytes.
    struct Slot {
        std::size_t offset;
        std::size_t length;
        std::size_t index;
    };
    std::string keys;
    keys.reserve(paths.size() * 160);
    std::vector<Slot> slots;
    slots.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // An offset stays valid when keys outgrows its reservation and moves, where a pointer
        // would not.
        const std::size_t offset = keys.size();
        appendNameSortKey(keys, fileNameOf(paths[i]));
        slots.push_back({offset, keys.size() - offset, i});
    }
    const auto key = [&keys](const Slot& slot) {
        return std::string_view(keys.data() + slot.offset, slot.length);
    };
    std::sort(slots.begin(), slots.end(),
              [&key](const Slot& a, const Slot& b) { return key(a) > key(b); });
    std::vector<std::wstring> sorted;
    sorted.reserve(paths.size());
    for (const Slot& slot : slots) {
        // Each index occurs in one slot, so no path is moved from twice.
        sorted.push_back(std::move(paths[slot.index]));
    }
    paths.swap(sorted);
}

}  // namespace zelk
