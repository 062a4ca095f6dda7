/*
 * Redirects TMP while a ScopedTempFolder lives, counts segment files by their names in the folder,
 * and passes byte changes to the hook of the segment file code. Names are enough here because an
 * open file stays listed until its handle closes.
 */
#include <windows.h>

#include <vector>

#include "base/text.h"
#include "replay/segment_file_win32.h"
#include "tests/replay/segment_probe.h"

namespace zelk::test {

ScopedTempFolder::ScopedTempFolder(const std::wstring& folder) {
    // Without a buffer the call returns the size needed, terminator included, or zero if TMP is
    // not set.
    DWORD length = GetEnvironmentVariableW(L"TMP", nullptr, 0);
    if (length > 0) {
        std::vector<wchar_t> value(length);
        GetEnvironmentVariableW(L"TMP", value.data(), length);
        hadValue_ = true;
        previous_ = value.data();
    }
    // GetTempPathW reads TMP first and hands the folder back with its
    // trailing backslash.
    std::wstring value = folder;
    if (!value.empty() && value.back() != L'\\') {
        value += L'\\';
    }
    SetEnvironmentVariableW(L"TMP", value.c_str());
}

ScopedTempFolder::~ScopedTempFolder() {
    // A null value deletes the variable, which restores a TMP that was not set before.
    SetEnvironmentVariableW(L"TMP", hadValue_ ? previous_.c_str() : nullptr);
}

int liveSegmentFiles(const std::wstring& folder) {
    int count = 0;
    for (const std::wstring& name : zelkNamesIn(folder)) {
        // The suffix leaves out other "Zelk-" files that may lie in the same folder.
        count += endsWith(name, kSegmentNameSuffix) ? 1 : 0;
    }
    return count;
}

bool alterSegmentByte(const std::wstring&, ReplayStore::Segment& segment, std::uint64_t offset) {
    return alterSegmentByteForTest(*segment.handle, offset);
}

}  // namespace zelk::test
