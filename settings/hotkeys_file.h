#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The Start and Stop keys as stored: (modifiers × 256) + virtual-key code.
struct StoredHotkeys {
    std::uint32_t start = 220;
    std::uint32_t stop = 220;
};

constexpr std::uint32_t kDefaultHotkey = 220;  // the backslash key, no modifier
constexpr const wchar_t* kHotkeysFileName = L"hotkeys-1.2.ini";

// Reads section "Hotkeys", keys "Start" and "Stop"; a missing file or key
// gives the default. The values are validated by the key code.
StoredHotkeys readHotkeysFile(const std::wstring& path);
// Writes both keys, Start first; false when either write failed.
bool writeHotkeysFile(const std::wstring& path, const StoredHotkeys& keys);

}  // namespace zelk
