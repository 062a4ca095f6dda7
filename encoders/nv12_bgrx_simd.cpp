// BGRX (32-bit, as screens deliver pixels) → NV12 with the formulas of
// toNv12Reference, exactly. The products are those of the 24-bit paths
// (nv12_simd.cpp explains why they are exact): one pshufb turns the 4 pixels
// of each 16 bytes into their (B, G) and (G, R) byte pairs, with no gather
// across registers, since every pixel starts on a 4-byte boundary.
//
// AVX2 takes 32 pixels of a pair of rows per step, 8 pixels per load; its
// lanes hold pixels 0…3 and 4…7 of each load, so luma and chroma come out
// of the packs in groups of 4 and 2 × 2 pixels, which one vpermd per 32
// bytes puts in order. Loads read whole pixels only, so no row is read past
// its last pixel; the columns left over go through SSSE3 (16 pixels) and the
// scalar formulas.
#include "base/prefetch.h"
#include "encoders/nv12.h"
#include "encoders/nv12_coefficients.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_NV12_BGRX_X86 1
#endif

namespace zelk {

namespace {

using namespace nv12;

inline std::uint8_t luma(std::int32_t b, std::int32_t g, std::int32_t r) {
    return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// The screen's image is fresh from the capture and not in the cache: each
// step asks for the same columns of the pair two pairs further down, so that
// reading the image overlaps the arithmetic instead of waiting for each line
// (on cold input this halves the time; a burst of prefetches per pair does
// not help as much).
constexpr std::int32_t kPrefetchPairs = 2;

struct BgrxRows {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
    std::uint8_t* lumaTop;
    std::uint8_t* lumaBottom;
    std::uint8_t* chroma;
    std::ptrdiff_t ahead = 0;  // from a row to the row to prefetch; 0: none
};

void rowPairScalar(const BgrxRows& rows, std::int32_t begin, std::int32_t end) {
    for (std::int32_t column = begin; column + 1 < end; column += 2) {
        const std::uint8_t* a = rows.top + 4 * column;
        const std::uint8_t* b = rows.bottom + 4 * column;
        rows.lumaTop[column] = luma(a[0], a[1], a[2]);
        rows.lumaTop[column + 1] = luma(a[4], a[5], a[6]);
        rows.lumaBottom[column] = luma(b[0], b[1], b[2]);
        rows.lumaBottom[column + 1] = luma(b[4], b[5], b[6]);
        const std::int32_t sumB = a[0] + a[4] + b[0] + b[4];
        const std::int32_t sumG = a[1] + a[5] + b[1] + b[5];
        const std::int32_t sumR = a[2] + a[6] + b[2] + b[6];
        rows.chroma[column] =
            static_cast<std::uint8_t>((112 * sumB - 38 * sumR - 74 * sumG + 131072 + 512) >> 10);
        rows.chroma[column + 1] =
            static_cast<std::uint8_t>((112 * sumR - 94 * sumG - 18 * sumB + 131072 + 512) >> 10);
    }
}

void lumaScalar(const std::uint8_t* row, std::uint8_t* lumaRow, std::int32_t begin,
                std::int32_t end) {
    for (std::int32_t column = begin; column < end; ++column) {
        const std::uint8_t* p = row + 4 * column;
        lumaRow[column] = luma(p[0], p[1], p[2]);
    }
}

#ifdef ZELK_NV12_BGRX_X86

// Per 16 bytes: the (B, G) pairs of the 4 pixels, then their (G, R) pairs.
alignas(32) constexpr std::int8_t kPairs[32] = {0,  1,  4,  5,  8,  9, 12, 13, 1,  2, 5,
                                                6,  9,  10, 13, 14, 0, 1,  4,  5,  8, 9,
                                                12, 13, 1,  2,  5,  6, 9,  10, 13, 14};
// U0…U7 V0…V7 → U0 V0 U1 V1 …
alignas(16) constexpr std::int8_t kInterleave[16] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                     4, 12, 5, 13, 6, 14, 7, 15};

// The pair coefficients of a vector of pairs: 4 (B, G) then 4 (G, R).
__attribute__((target("ssse3"))) inline __m128i halves128(short bg, short gr) {
    return _mm_setr_epi16(bg, bg, bg, bg, gr, gr, gr, gr);
}

__attribute__((target("ssse3"))) inline __m128i pairs128(const std::uint8_t* pixels) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs)));
}

// The two halves of two vectors of products added: 8 per-pixel sums in order.
__attribute__((target("ssse3"))) inline __m128i addHalves128(__m128i first, __m128i second) {
    return _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
}

__attribute__((target("ssse3"))) inline __m128i luma8(__m128i first, __m128i second) {
    const __m128i k = halves128(kLumaBg, kLumaGr);
    const __m128i sum = addHalves128(_mm_maddubs_epi16(first, k), _mm_maddubs_epi16(second, k));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(kLumaBias)), 8);
}

// One chroma component of the 4 blocks of 8 columns of both rows.
__attribute__((target("ssse3"))) inline __m128i blocks4(const __m128i* top, const __m128i* bottom,
                                                        __m128i k) {
    const __m128i first =
        _mm_add_epi16(_mm_maddubs_epi16(top[0], k), _mm_maddubs_epi16(bottom[0], k));
    const __m128i second =
        _mm_add_epi16(_mm_maddubs_epi16(top[1], k), _mm_maddubs_epi16(bottom[1], k));
    const __m128i sum = _mm_madd_epi16(addHalves128(first, second), _mm_set1_epi16(1));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kChromaBias)), 9);
}

__attribute__((target("ssse3"))) std::int32_t rowPairSsse3(const BgrxRows& rows,
                                                           std::int32_t width) {
    const __m128i kU = halves128(kUBg, kUGr);
    const __m128i kV = halves128(kVBg, kVGr);
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i top[4], bottom[4];
        for (int i = 0; i < 4; ++i) {
            top[i] = pairs128(rows.top + 4 * (x + 4 * i));
            bottom[i] = pairs128(rows.bottom + 4 * (x + 4 * i));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.lumaTop + x),
                         _mm_packus_epi16(luma8(top[0], top[1]), luma8(top[2], top[3])));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(rows.lumaBottom + x),
            _mm_packus_epi16(luma8(bottom[0], bottom[1]), luma8(bottom[2], bottom[3])));
        const __m128i u =
            _mm_packs_epi32(blocks4(top, bottom, kU), blocks4(top + 2, bottom + 2, kU));
        const __m128i v =
            _mm_packs_epi32(blocks4(top, bottom, kV), blocks4(top + 2, bottom + 2, kV));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(rows.chroma + x),
            _mm_shuffle_epi8(_mm_packus_epi16(u, v),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave))));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i halves256(short bg, short gr) {
    return _mm256_setr_epi16(bg, bg, bg, bg, gr, gr, gr, gr, bg, bg, bg, bg, gr, gr, gr, gr);
}

__attribute__((target("avx2"))) inline __m256i pairs256(const std::uint8_t* pixels) {
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)),
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs)));
}

__attribute__((target("avx2"))) inline __m256i addHalves256(__m256i first, __m256i second) {
    return _mm256_add_epi16(_mm256_unpacklo_epi64(first, second),
                            _mm256_unpackhi_epi64(first, second));
}

// Luma of 16 pixels: lane 0 pixels 0…3 and 8…11, lane 1 pixels 4…7 and
// 12…15 of the two loads.
__attribute__((target("avx2"))) inline __m256i luma16(__m256i first, __m256i second) {
    const __m256i k = halves256(kLumaBg, kLumaGr);
    const __m256i sum =
        addHalves256(_mm256_maddubs_epi16(first, k), _mm256_maddubs_epi16(second, k));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(kLumaBias)), 8);
}

// One component of 8 blocks of both rows, each in the high 16 bits of its
// 32-bit lane: madd by 128 gives 128 t, and
// (128 t + 128 × 65 792) >> 16 = (t + 65 792) >> 9.
__attribute__((target("avx2"))) inline __m256i blocksHigh8(const __m256i* top,
                                                           const __m256i* bottom, __m256i k) {
    const __m256i first =
        _mm256_add_epi16(_mm256_maddubs_epi16(top[0], k), _mm256_maddubs_epi16(bottom[0], k));
    const __m256i second =
        _mm256_add_epi16(_mm256_maddubs_epi16(top[1], k), _mm256_maddubs_epi16(bottom[1], k));
    const __m256i sum = _mm256_madd_epi16(addHalves256(first, second), _mm256_set1_epi16(128));
    return _mm256_add_epi32(sum, _mm256_set1_epi32(128 * kChromaBias));
}

// U and V of 8 blocks as the words U V of each 32-bit lane.
__attribute__((target("avx2"))) inline __m256i chromaWords(const __m256i* top,
                                                           const __m256i* bottom) {
    const __m256i u = blocksHigh8(top, bottom, halves256(kUBg, kUGr));
    const __m256i v = blocksHigh8(top, bottom, halves256(kVBg, kVGr));
    return _mm256_blend_epi16(_mm256_srli_epi32(u, 16), v, 0xAA);
}

__attribute__((target("avx2"))) std::int32_t rowPairAvx2(const BgrxRows& rows, std::int32_t width) {
    // Locals, so that the stores (uint8_t, which may alias anything) do not
    // make the compiler reload the row pointers on every step.
    const std::uint8_t* const topRow = rows.top;
    const std::uint8_t* const bottomRow = rows.bottom;
    std::uint8_t* const lumaTop = rows.lumaTop;
    std::uint8_t* const lumaBottom = rows.lumaBottom;
    std::uint8_t* const chroma = rows.chroma;
    // Lane 0 of the packs holds 4-byte groups 0, 2, 4, 6 and lane 1 groups
    // 1, 3, 5, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::int32_t x = 0;
    const std::ptrdiff_t ahead = rows.ahead;
    for (; x + 32 <= width; x += 32) {
        if (ahead != 0) {
            const std::uint8_t* next = topRow + 4 * x + ahead;
            prefetchForRead(next);
            prefetchForRead(next + 64);
            next = bottomRow + 4 * x + ahead;
            prefetchForRead(next);
            prefetchForRead(next + 64);
        }
        __m256i top[4], bottom[4];
        for (int i = 0; i < 4; ++i) {
            top[i] = pairs256(topRow + 4 * (x + 8 * i));
            bottom[i] = pairs256(bottomRow + 4 * (x + 8 * i));
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(lumaTop + x),
            _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(luma16(top[0], top[1]), luma16(top[2], top[3])), order));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(lumaBottom + x),
            _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(luma16(bottom[0], bottom[1]), luma16(bottom[2], bottom[3])),
                order));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(chroma + x),
            _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(chromaWords(top, bottom), chromaWords(top + 2, bottom + 2)),
                order));
    }
    return x + rowPairSsse3(BgrxRows{topRow + 4 * x, bottomRow + 4 * x, lumaTop + x, lumaBottom + x,
                                     chroma + x},
                            width - x);
}

#endif  // ZELK_NV12_BGRX_X86

using Kernel = std::int32_t (*)(const BgrxRows&, std::int32_t);

std::int32_t rowPairNone(const BgrxRows&, std::int32_t) {
    return 0;
}

Kernel kernelFor(Nv12Path path) {
#ifdef ZELK_NV12_BGRX_X86
    if (cpuRuns(path)) {
        switch (path) {
            case Nv12Path::Avx2:
                return rowPairAvx2;
            case Nv12Path::Ssse3:
                return rowPairSsse3;
            case Nv12Path::Scalar:
                break;
        }
    }
#endif
    return rowPairNone;
}

}  // namespace

void toNv12BgrxWithPath(Nv12Path path, const std::uint8_t* pixels, std::int32_t stride,
                        std::uint8_t* destination, std::int32_t width, std::int32_t height) {
    const Kernel kernel = kernelFor(path);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::int32_t evenWidth = width & ~1;
    std::uint8_t* chroma = destination + w * static_cast<std::size_t>(height);
    for (std::int32_t k = 0; k < height / 2; ++k) {
        const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(2 * k) * stride;
        const BgrxRows rows{top,
                            top + stride,
                            destination + static_cast<std::size_t>(2 * k) * w,
                            destination + static_cast<std::size_t>(2 * k + 1) * w,
                            chroma + static_cast<std::size_t>(k) * w,
                            k + kPrefetchPairs < height / 2
                                ? static_cast<std::ptrdiff_t>(2 * kPrefetchPairs) * stride
                                : 0};
        rowPairScalar(rows, kernel(rows, evenWidth), evenWidth);
        lumaScalar(rows.top, rows.lumaTop, evenWidth, width);
        lumaScalar(rows.bottom, rows.lumaBottom, evenWidth, width);
    }
    if (height % 2 != 0) {
        const std::int32_t last = height - 1;
        lumaScalar(pixels + static_cast<std::ptrdiff_t>(last) * stride,
                   destination + static_cast<std::size_t>(last) * w, 0, width);
    }
}

void toNv12BgrxRowPair(Nv12Path path, const std::uint8_t* top, const std::uint8_t* bottom,
                       std::uint8_t* lumaTop, std::uint8_t* lumaBottom, std::uint8_t* chroma,
                       std::int32_t width) {
    const BgrxRows rows{top, bottom, lumaTop, lumaBottom, chroma};
    const std::int32_t evenWidth = width & ~1;
    rowPairScalar(rows, kernelFor(path)(rows, evenWidth), evenWidth);
    lumaScalar(top, lumaTop, evenWidth, width);
    lumaScalar(bottom, lumaBottom, evenWidth, width);
}

void toNv12BgrxReference(const std::uint8_t* pixels, std::int32_t stride, std::uint8_t* destination,
                         std::int32_t width, std::int32_t height) {
    toNv12BgrxWithPath(Nv12Path::Scalar, pixels, stride, destination, width, height);
}

}  // namespace zelk
