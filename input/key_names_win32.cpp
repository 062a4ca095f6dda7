/*
 * Asks Windows for a key name in two steps, virtual key to scan code to text; failure of either
 * gives an empty name.
 */
#include <windows.h>

#include "input/key_names_win32.h"

namespace zelk {

std::wstring SystemKeyNamesWin32::nameOf(std::uint32_t virtualKey) const {
    const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    if (scanCode == 0) {
        return {};
    }
    // The extra element holds the terminator, which the returned length excludes.
    wchar_t buffer[kMaxSystemKeyNameLength + 1] = {};
    const int length = GetKeyNameTextW(static_cast<LONG>(keyNameParam(scanCode, virtualKey)),
                                       buffer, static_cast<int>(std::size(buffer)));
    if (length <= 0) {
        return {};
    }
    return std::wstring(buffer, static_cast<std::size_t>(length));
}

}  // namespace zelk
