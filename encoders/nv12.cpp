/*
 * Converts BGR24 pixels to NV12 in scalar integer arithmetic. toNv12Reference handles a whole
 * frame, luma first and then chroma, while the row functions apply the same three helpers to a
 * range of columns, so leftovers of a vector path get identical bytes. A coefficient changed in
 * the helpers must change in the vector code as well. The pointer form of toNv12 only wraps its
 * arguments for the FrameBuffer overload.
 */
#include "encoders/nv12.h"

namespace zelk {

namespace {

// Adding 128 rounds the shift. Black gives 16; white gives (56 100 + 128) >> 8 = 219, plus 16 =
// 235.
inline std::uint8_t luma(std::int32_t b, std::int32_t g, std::int32_t r) {
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// Sums of the four pixels of a block; the larger shift averages them.
inline std::uint8_t chromaU(std::int32_t sumB, std::int32_t sumG, std::int32_t sumR) {
    // 131072 is 128 × 1024: it centres the result and keeps the sum positive; 512 rounds. The
    // coefficients add up to 0, so grey gives 128, and a pure blue block (sumB = 1020) gives 240.
    return static_cast<std::uint8_t>((112 * sumB - 38 * sumR - 74 * sumG + 131072 + 512) >> 10);
}

inline std::uint8_t chromaV(std::int32_t sumB, std::int32_t sumG, std::int32_t sumR) {
    return static_cast<std::uint8_t>((112 * sumR - 94 * sumG - 18 * sumB + 131072 + 512) >> 10);
}

}  // namespace

void toNv12Reference(const std::uint8_t* pixels, std::int32_t stride, std::uint8_t* destination,
                     std::int32_t width, std::int32_t height) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::int32_t row = 0; row < height; ++row) {
        const std::uint8_t* source = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        std::uint8_t* target = destination + static_cast<std::size_t>(row) * w;
        for (std::int32_t column = 0; column < width; ++column) {
            const std::uint8_t* p = source + 3 * column;
            target[column] = luma(p[0], p[1], p[2]);
        }
    }
    std::uint8_t* chroma = destination + w * static_cast<std::size_t>(height);
    // Halving drops an odd last row, which then has luma only.
    for (std::int32_t k = 0; k < height / 2; ++k) {
        const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(2 * k) * stride;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* target = chroma + static_cast<std::size_t>(k) * w;
        for (std::int32_t m = 0; m < width / 2; ++m) {
            // A block spans 6 bytes in each row: offsets 0 to 2 are its left pixel, 3 to 5 its
            // right.
            const std::uint8_t* a = top + 6 * m;
            const std::uint8_t* b = bottom + 6 * m;
            const std::int32_t sumB = a[0] + a[3] + b[0] + b[3];
            const std::int32_t sumG = a[1] + a[4] + b[1] + b[4];
            const std::int32_t sumR = a[2] + a[5] + b[2] + b[5];
            target[2 * m] = chromaU(sumB, sumG, sumR);
            target[2 * m + 1] = chromaV(sumB, sumG, sumR);
        }
    }
}

void toNv12RowPairScalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* lumaTop,
                         std::uint8_t* lumaBottom, std::uint8_t* chroma, std::int32_t columnBegin,
                         std::int32_t columnEnd) {
    // A block's two chroma bytes take the same offsets as its two columns, so columnBegin must be
    // even to keep U on even offsets. An empty range writes nothing.
    for (std::int32_t column = columnBegin; column + 1 < columnEnd; column += 2) {
        const std::uint8_t* a = top + 3 * column;
        const std::uint8_t* b = bottom + 3 * column;
        lumaTop[column] = luma(a[0], a[1], a[2]);
        lumaTop[column + 1] = luma(a[3], a[4], a[5]);
        lumaBottom[column] = luma(b[0], b[1], b[2]);
        lumaBottom[column + 1] = luma(b[3], b[4], b[5]);
        const std::int32_t sumB = a[0] + a[3] + b[0] + b[3];
        const std::int32_t sumG = a[1] + a[4] + b[1] + b[4];
        const std::int32_t sumR = a[2] + a[5] + b[2] + b[5];
        chroma[column] = chromaU(sumB, sumG, sumR);
        chroma[column + 1] = chromaV(sumB, sumG, sumR);
    }
}

void toNv12LumaScalar(const std::uint8_t* row, std::uint8_t* lumaRow, std::int32_t columnBegin,
                      std::int32_t columnEnd) {
    // With an even width the caller passes equal bounds, and nothing is written.
    for (std::int32_t column = columnBegin; column < columnEnd; ++column) {
        const std::uint8_t* p = row + 3 * column;
        lumaRow[column] = luma(p[0], p[1], p[2]);
    }
}

void toNv12(const std::uint8_t* pixels, std::uint8_t* destination, std::int32_t width,
            std::int32_t height) {
    // FrameBuffer holds a non-const pointer; the cast is acceptable because the conversion only
    // reads the pixels.
    toNv12(FrameBuffer{const_cast<std::uint8_t*>(pixels), width, height, frameStride(width)},
           destination);
}

}  // namespace zelk
