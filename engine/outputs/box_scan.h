#pragma once

#include <cstdint>

#include "base/file_system.h"

namespace zelk {

// Walks the top-level boxes of an ISO base media file of `size` bytes and
// reports whether both a non-empty "moov" and a non-empty "mdat" box are
// there. Never reads past `size` and visits at most 65 536 boxes.
bool hasMoovAndMdat(ByteSource& source, std::uint64_t size);

// The stricter test of a file at rest: every top-level box lies within the
// file and together they cover it exactly, with a non-empty "moov" and
// "mdat" among them. A file cut short anywhere fails.
bool isWholeMp4(ByteSource& source, std::uint64_t size);

}  // namespace zelk
