#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "replay/segment_file.h"

namespace zelk {

// The rule for the temporary folder GetTempPathW gave (length units without
// the terminating zero): 1…259 characters starting with a drive root whose
// type is DRIVE_FIXED. Network shares, removable and RAM drives, paths without
// a drive letter and over-long paths are refused.
bool isLocalTempFolder(const wchar_t* folder, DWORD length, UINT (*driveType)(const wchar_t* root));

// Test hook: flips the bits of one byte of a segment file through its own
// handle; nobody else can open the file, it is not shared.
bool alterSegmentByteForTest(SegmentFile& file, std::uint64_t offset);

}  // namespace zelk
