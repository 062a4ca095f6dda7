/*
 * Walks a file's top-level boxes by their size fields and answers whether moov and mdat both occur
 * with a non-empty payload.
 */
#include "engine/box_scan.h"

#include <cstring>

namespace zelk {

namespace {

constexpr int kMaxBoxes = 65536;

std::uint64_t readBigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

}  // namespace

bool hasMoovAndMdat(ByteSource& source, std::uint64_t size) {
    std::uint64_t offset = 0;
    bool moov = false;
    bool mdat = false;
    // Each box is checked against what remains, so offset never passes size and the subtraction
    // cannot wrap; fewer than 8 bytes hold no header.
    for (int visited = 0; visited < kMaxBoxes && size - offset > 7; ++visited) {
        unsigned char header[16];
        if (!source.readAt(offset, header, 8)) {
            return false;
        }
        const std::uint64_t remaining = size - offset;
        std::uint64_t boxSize = readBigEndian(header, 4);
        std::uint64_t headerSize = 8;
        // Size 1 means the real size follows in 64 bits, making a 16-byte header; size 0 means the
        // box runs to the end.
        if (boxSize == 1) {
            if (remaining < 16 || !source.readAt(offset + 8, header + 8, 8)) {
                return false;
            }
            boxSize = readBigEndian(header + 8, 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = remaining;
        }
        // A size below its header, such as 4, would put the next read inside this header.
        if (boxSize < headerSize || boxSize > remaining) {
            return false;
        }
        if (boxSize > headerSize) {
            moov = moov || std::memcmp(header + 4, "moov", 4) == 0;
            mdat = mdat || std::memcmp(header + 4, "mdat", 4) == 0;
            if (moov && mdat) {
                return true;
            }
        }
        offset += boxSize;
    }
    return false;
}

}  // namespace zelk
