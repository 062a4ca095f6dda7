#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu_level.h"
#include "base/frame_buffer.h"

namespace zelk {

// NV12 as the H.264 encoders take it: width × height luma bytes (row r at
// r × width), then height / 2 rows of width bytes of interleaved chroma
// (U, V, U, V …), one pair for each 2 × 2 block of pixels.
constexpr std::size_t nv12FrameBytes(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 2;
}

// BGR24 (top row first, rows frameStride(width) bytes apart) → NV12 into
// destination, which holds nv12FrameBytes(width, height). Width and height are
// even. BT.601 limited range in 32-bit integers:
//   Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16
//   U = (112 ΣB − 38 ΣR − 74 ΣG + 131072 + 512) >> 10   (Σ over the 2 × 2 block)
//   V = (112 ΣR − 94 ΣG − 18 ΣB + 131072 + 512) >> 10
// Picks the fastest vector path the processor has; the bytes are always those
// of toNv12Reference.
void toNv12(const std::uint8_t* pixels, std::uint8_t* destination, std::int32_t width,
            std::int32_t height);

// The same for any frame: 24-bit rows `frame.stride` bytes apart (stride at
// least width × 3, any value), 32-bit BGRX rows (the fourth byte ignored),
// or a picture made on demand, which is then scaled and converted two rows
// at a time. The bytes are always those of the reference.
void toNv12(const FrameBuffer& frame, std::uint8_t* destination);

// Plain scalar form of the formulas above: the reference the vector paths are
// checked against.
void toNv12Reference(const std::uint8_t* pixels, std::int32_t stride, std::uint8_t* destination,
                     std::int32_t width, std::int32_t height);

// The vector paths, exposed so that tests and benchmarks can drive each one the
// processor supports. toNv12 dispatches to the best of them. Each gives the
// bytes of toNv12Reference for any size, odd ones included (luma of every
// pixel, chroma of the whole 2 × 2 blocks).
using Nv12Path = CpuLevel;

void toNv12WithPath(Nv12Path path, const std::uint8_t* pixels, std::int32_t stride,
                    std::uint8_t* destination, std::int32_t width, std::int32_t height);

// The formulas above on 32-bit BGRX pixels (blue, green, red, an unused
// byte), rows `stride` bytes apart: the screen's own layout, converted
// without a 24-bit copy. The reference, then the vector paths.
void toNv12BgrxReference(const std::uint8_t* pixels, std::int32_t stride, std::uint8_t* destination,
                         std::int32_t width, std::int32_t height);
void toNv12BgrxWithPath(Nv12Path path, const std::uint8_t* pixels, std::int32_t stride,
                        std::uint8_t* destination, std::int32_t width, std::int32_t height);
// One pair of BGRX rows of `width` pixels into its two luma rows and its
// chroma row, as toNv12BgrxWithPath converts each pair (rows made just
// before, in the cache: nothing is prefetched).
void toNv12BgrxRowPair(Nv12Path path, const std::uint8_t* top, const std::uint8_t* bottom,
                       std::uint8_t* lumaTop, std::uint8_t* lumaBottom, std::uint8_t* chroma,
                       std::int32_t width);

// Columns [columnBegin, columnEnd) (both even) of one pair of rows with the
// scalar formulas: the part of a row a vector path leaves over.
void toNv12RowPairScalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* lumaTop,
                         std::uint8_t* lumaBottom, std::uint8_t* chroma, std::int32_t columnBegin,
                         std::int32_t columnEnd);

// Luma only of columns [columnBegin, columnEnd) of one row: the last column of
// an odd width and the last row of an odd height, which belong to no 2 × 2
// block.
void toNv12LumaScalar(const std::uint8_t* row, std::uint8_t* lumaRow, std::int32_t columnBegin,
                      std::int32_t columnEnd);

}  // namespace zelk
