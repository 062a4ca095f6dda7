#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/file_system.h"

namespace zelk {

// The head of an AVI searched for its first frame.
constexpr std::size_t kThumbnailScanBytes = 4096;
// A larger first frame is taken for a damaged file.
constexpr std::uint32_t kThumbnailFrameLimit = 4 * 1024 * 1024;

struct JpegFrameLocation {
    std::uint64_t offset = 0;  // file offset of the JPEG data
    std::uint32_t size = 0;
};

// The first "00dc" chunk of the head whose data starts with a JPEG
// start-of-image marker. Nothing when there is none, or when that first
// match has a size of 0 or above kThumbnailFrameLimit.
std::optional<JpegFrameLocation> findFirstJpegFrame(const std::uint8_t* head, std::size_t count);

// Reads the first JPEG frame of an AVI of fileSize bytes into jpeg. False
// (and jpeg empty) when there is none or it cannot be read whole.
bool readAviThumbnailJpeg(ByteSource& file, std::uint64_t fileSize,
                          std::vector<std::uint8_t>& jpeg);

}  // namespace zelk
