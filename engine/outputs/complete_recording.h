#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace zelk {

// The verdict on a file at rest: complete, or what is wrong with it (a
// Russian phrase for the user).
struct RecordingCheck {
    bool complete = false;
    std::wstring problem;
    // Not a recording at all: empty, or neither an AVI nor an MP4 from its
    // first bytes on.
    bool foreign = false;
};

// Whether the file of `size` bytes is a complete recording, read through
// source only. An AVI ("RIFF" … "AVI ") must lie within the file with its
// header list, a movie list of whole chunks, at least one video frame, an
// index whose entries match the chunks one for one, and header counts (total
// frames, stream lengths) that match the chunks. Anything else is read as an
// MP4: top-level boxes that cover the file exactly, with "moov" and "mdat",
// and a sound index (hasSoundMp4Index). The file's name only words the
// verdict on a file that is neither: a ".avi" is not read as an MP4.
RecordingCheck checkCompleteRecording(ByteSource& source, std::uint64_t size,
                                      std::wstring_view name = {});

}  // namespace zelk
