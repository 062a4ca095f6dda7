/*
 * Stores the two hotkeys as decimal text in an ini file through the Windows profile functions,
 * which look in the Windows directory when the path names no folder.
 */
#include <windows.h>

#include "settings/hotkeys_file.h"

namespace zelk {

StoredHotkeys readHotkeysFile(const std::wstring& path) {
    StoredHotkeys keys;
    keys.start =
        GetPrivateProfileIntW(L"Hotkeys", L"Start", static_cast<INT>(kDefaultHotkey), path.c_str());
    keys.stop =
        GetPrivateProfileIntW(L"Hotkeys", L"Stop", static_cast<INT>(kDefaultHotkey), path.c_str());
    return keys;
}

bool writeHotkeysFile(const std::wstring& path, const StoredHotkeys& keys) {
    // Both writes run before their results are combined, so a failed Start does not keep Stop from
    // being written.
    const bool start = WritePrivateProfileStringW(
        L"Hotkeys", L"Start", std::to_wstring(keys.start).c_str(), path.c_str());
    const bool stop = WritePrivateProfileStringW(L"Hotkeys", L"Stop",
                                                 std::to_wstring(keys.stop).c_str(), path.c_str());
    return start && stop;
}

}  // namespace zelk
