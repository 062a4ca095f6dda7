#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// Bytes per row of a 24-bit frame: rows are padded to a multiple of 4 bytes.
constexpr std::int32_t frameStride(std::int32_t width) {
    return (width * 3 + 3) & ~3;
}

// How the pixels of a frame are laid out: blue, green, red in 3 bytes, or
// blue, green, red and an unused byte in 4 (as screens deliver them).
enum class PixelLayout : std::uint8_t { Bgr24, Bgrx32 };

class FrameRows;

// The frame every encoder reads: pixels in blue, green, red order, rows from
// top to bottom, each row `stride` bytes. A view: the memory belongs to the
// capture (a DIB section on Windows, the shared screen image on X11) or to a
// FrameStorage. A scaled capture leaves the picture to be made: bits is then
// null and `rows` makes it for each consumer (wholeFrame, or the NV12
// conversion row pair by row pair).
struct FrameBuffer {
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    PixelLayout layout = PixelLayout::Bgr24;
    FrameRows* rows = nullptr;

    std::uint8_t* row(std::int32_t y) const {
        return bits + static_cast<std::ptrdiff_t>(y) * stride;
    }
    std::int32_t bytesPerPixel() const { return layout == PixelLayout::Bgrx32 ? 4 : 3; }
    std::size_t byteSize() const { return static_cast<std::size_t>(stride) * height; }
};

// Two rows of a picture, top and bottom, in one layout.
struct FrameRowPair {
    const std::uint8_t* top = nullptr;
    const std::uint8_t* bottom = nullptr;
    PixelLayout layout = PixelLayout::Bgr24;
};

// A picture made on demand from a capture: the scaled screen with the black
// bars, the pointer and the mask. The NV12 conversion takes it two rows at a
// time, which scales and converts in one pass over the captured image; an
// encoder that needs the whole picture has it made once.
class FrameRows {
public:
    virtual ~FrameRows() = default;
    // Rows y and y + 1 (y even), valid until the next call: 32-bit BGRX
    // made for the call, or 24-bit rows of the whole picture once it has
    // been made.
    virtual FrameRowPair rowPair(std::int32_t y) = 0;
    // The whole picture (24-bit BGR), made on the first call after each
    // capture and valid until the next capture.
    virtual FrameBuffer whole() = 0;
};

// The frame with its pixels in memory: itself, or the picture its rows make.
inline FrameBuffer wholeFrame(const FrameBuffer& frame) {
    return frame.rows ? frame.rows->whole() : frame;
}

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
