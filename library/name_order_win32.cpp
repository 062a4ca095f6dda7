#include <windows.h>

#include <string>

#include "library/name_order.h"

namespace zelk {

int compareFileNames(std::wstring_view a, std::wstring_view b) {
    // lstrcmpiW wants terminated strings.
    const std::wstring left(a);
    const std::wstring right(b);
    return lstrcmpiW(left.c_str(), right.c_str());
}

}  // namespace zelk
