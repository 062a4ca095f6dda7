#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_store.h"

namespace zelk::test {

// Points the system's temporary folder (TMPDIR on Linux, TMP on Windows) at
// folder while it lives, and restores the previous value after.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::wstring& folder);
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    bool hadValue_ = false;
    std::wstring previous_;
};

// Names in folder that start with "Zelk-".
std::vector<std::wstring> zelkNamesIn(const std::wstring& folder);

// Segment files of this process still open in folder: on Linux the
// descriptors of /proc/self/fd that lead there, on Windows the
// delete-on-close files that are listed until their handle closes.
int liveSegmentFiles(const std::wstring& folder);

// Flips one byte of a segment file from outside the store: on Linux by opening
// /proc/self/fd/N of the only segment open in folder; on Windows through the
// test hook (the file is not shared, nothing else can open it).
bool alterSegmentByte(const std::wstring& folder, ReplayStore::Segment& segment,
                      std::uint64_t offset);

}  // namespace zelk::test
