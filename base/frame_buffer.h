#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// Bytes per row of a 24-bit frame: rows are padded to a multiple of 4 bytes.
constexpr std::int32_t frameStride(std::int32_t width) {
    return (width * 3 + 3) & ~3;
}

// The frame every encoder reads: 24-bit pixels in blue, green, red order, rows
// from top to bottom, each row frameStride(width) bytes. A view: the memory
// belongs to the capture (a DIB section on Windows) or to a FrameStorage.
struct FrameBuffer {
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;

    std::uint8_t* row(std::int32_t y) const {
        return bits + static_cast<std::ptrdiff_t>(y) * stride;
    }
    std::size_t byteSize() const { return static_cast<std::size_t>(stride) * height; }
};

// Heap memory for a frame where no platform object holds the pixels.
class FrameStorage {
public:
    FrameStorage() = default;
    FrameStorage(std::int32_t width, std::int32_t height)
        : width_(width),
          height_(height),
          bytes_(static_cast<std::size_t>(frameStride(width)) * height) {}

    FrameBuffer view() { return {bytes_.data(), width_, height_, frameStride(width_)}; }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace zelk
