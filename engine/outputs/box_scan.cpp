/*
 * Hops along the top-level boxes of an MP4 by their size fields, never entering a box. Both scans
 * rely on readBox to reject a size below the box's own header or beyond the bytes left, so each
 * hop advances at least 8 bytes and offset never passes size. The first scan stops once both boxes
 * are found; the second goes on to the end.
 */
#include "engine/outputs/box_scan.h"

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

struct Box {
    std::uint64_t size = 0;
    std::uint64_t headerSize = 0;
    unsigned char type[4] = {};
};

// The box at offset, of a file with remaining bytes from there on; false for
// a read failure or a size that does not fit.
bool readBox(ByteSource& source, std::uint64_t offset, std::uint64_t remaining, Box& box) {
    unsigned char header[16];
    if (!source.readAt(offset, header, 8)) {
        return false;
    }
    box.size = readBigEndian(header, 4);
    box.headerSize = 8;
    // A 32-bit size of 1 means the real size follows the type as 64 bits, making the header 16
    // bytes; 0 means the box runs to the end of the file.
    if (box.size == 1) {
        if (remaining < 16 || !source.readAt(offset + 8, header + 8, 8)) {
            return false;
        }
        box.size = readBigEndian(header + 8, 8);
        box.headerSize = 16;
    } else if (box.size == 0) {
        box.size = remaining;
    }
    std::memcpy(box.type, header + 4, 4);
    return box.size >= box.headerSize && box.size <= remaining;
}

// A bare header does not count: a "moov" of size 8 with an 8-byte header is empty.
bool holds(const Box& box, const char* type) {
    return box.size > box.headerSize && std::memcmp(box.type, type, 4) == 0;
}

}  // namespace

bool hasMoovAndMdat(ByteSource& source, std::uint64_t size) {
    std::uint64_t offset = 0;
    bool moov = false;
    bool mdat = false;
    for (int visited = 0; visited < kMaxBoxes && size - offset > 7; ++visited) {
        Box box;
        if (!readBox(source, offset, size - offset, box)) {
            return false;
        }
        moov = moov || holds(box, "moov");
        mdat = mdat || holds(box, "mdat");
        if (moov && mdat) {
            return true;
        }
        offset += box.size;
    }
    return false;
}

bool isWholeMp4(ByteSource& source, std::uint64_t size) {
    std::uint64_t offset = 0;
    bool moov = false;
    bool mdat = false;
    for (int visited = 0; visited < kMaxBoxes && offset < size; ++visited) {
        Box box;
        if (size - offset < 8 || !readBox(source, offset, size - offset, box)) {
            return false;
        }
        moov = moov || holds(box, "moov");
        mdat = mdat || holds(box, "mdat");
        offset += box.size;
    }
    // Also false when the box limit ended the loop early, since offset is then still short of
    // size.
    return offset == size && moov && mdat;
}

}  // namespace zelk
