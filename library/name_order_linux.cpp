/*
 * Orders file names by the portable weight model, without system collation.
 */
#include "library/name_order.h"

namespace zelk {

int compareFileNames(std::wstring_view a, std::wstring_view b) {
    return compareNamesLikeWindows(a, b);
}

}  // namespace zelk
