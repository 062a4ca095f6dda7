/*
 * Extracts the first JPEG frame of an AVI by scanning only the file's head, then reading the frame
 * itself from the file.
 */
#include "library/avi_thumbnail.h"

#include <cstring>

namespace zelk {

namespace {

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

std::optional<JpegFrameLocation> findFirstJpegFrame(const std::uint8_t* head, std::size_t count) {
    if (count < 11) {
        return std::nullopt;
    }
    // The bound keeps head[i + 9], the furthest byte tested, inside the buffer.
    for (std::size_t i = 0; i + 10 < count; ++i) {
        if (std::memcmp(head + i, "00dc", 4) != 0 || head[i + 8] != 0xFF || head[i + 9] != 0xD8) {
            continue;
        }
        // The chunk is a four-byte id, a little-endian size, then the data at i + 8.
        const std::uint32_t size = readLe32(head + i + 4);
        if (size == 0 || size > kThumbnailFrameLimit) {
            return std::nullopt;
        }
        // The index doubles as a file offset because the head is read from offset 0.
        return JpegFrameLocation{i + 8, size};
    }
    return std::nullopt;
}

bool readAviThumbnailJpeg(ByteSource& file, std::uint64_t fileSize,
                          std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    std::uint8_t head[kThumbnailScanBytes];
    const std::size_t count =
        fileSize < kThumbnailScanBytes ? static_cast<std::size_t>(fileSize) : kThumbnailScanBytes;
    if (count < 11 || !file.readAt(0, head, count)) {
        return false;
    }
    // The offset lies inside the head, so subtracting it from fileSize below cannot wrap.
    const std::optional<JpegFrameLocation> frame = findFirstJpegFrame(head, count);
    // A size that runs past the end of the file is a torn or hostile chunk:
    // nothing is allocated for it.
    if (!frame || frame->size > fileSize - frame->offset) {
        return false;
    }
    jpeg.resize(frame->size);
    if (!file.readAt(frame->offset, jpeg.data(), jpeg.size())) {
        // Drops the partly filled buffer to keep jpeg empty on failure.
        jpeg.clear();
        return false;
    }
    return true;
}

}  // namespace zelk
