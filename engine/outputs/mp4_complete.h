#pragma once

#include <cstdint>

#include "base/file_system.h"

namespace zelk {

// What completeMp4 found and left.
enum class Mp4Completion {
    Progressive,  // the file now has one "moov" with the full sample tables
    Fragmented,   // whole fragments, playable, but the tables could not be written
    Unsound,      // no playable index: left as it was found
};

// Brings an MP4 that was written as fragments (while recording, so that a
// crash leaves a playable file) into the form editors expect, in place,
// without moving the media data:
//
// 1. A fragment that was cut short (the writer was killed while writing it,
//    or the disk filled) is cut off, and one that its writer had not yet
//    shown (written under a "free" box, see the fragment writer) is shown
//    again when it is whole.
// 2. A "moov" with the full sample tables of every fragment is appended and
//    made durable; while that is all, readers still take the first "moov"
//    and the fragments.
// 3. The fragments' boxes ("moof", and "mfra" or "sidx" that point at them)
//    and the first "moov" become "free" boxes: the samples now lie in plain
//    "mdat" boxes that the last "moov" indexes.
//
// A file found between steps 2 and 3 (a crash at the end of a recording) is
// completed from step 3. A progressive file is left as it is. Reads only the
// index boxes and writes only boxes' types and the new "moov".
Mp4Completion completeMp4(CheckedFile& file);

}  // namespace zelk
