// The 3:2 and 2:1 passes of the smooth scaler.
//
// 3:2: output pixel 2m covers source pixels 3m (weight near) and 3m + 1
// (far), output pixel 2m + 1 pixels 3m + 1 (far) and 3m + 2 (near). One
// pshufb turns the 16 bytes from pixel 3m on into the channel pairs of both,
//   (B0 B1 G0 G1 R0 R1 0 0) (B1 B2 G1 G2 R1 R2 0 0),
// so that, with the same bytes of the second source row interleaved,
// pmaddubsw gives the row sums of each pair (7-bit weights: at most
// 255 × 128, as in the general pass) and pmaddwd the 32-bit total of each
// channel, already in B G R X order. The rounding (t + 2^20) >> 21 is split
// into an arithmetic shift by 16 before packing to 16 bits and pmulhrsw by
// 1024, which gives (u + 16) >> 5; since floor((floor(t / 2^16) + 16) / 32)
// = floor((t / 2^16 + 16) / 32), that is the same value.
//
// 2:1: all weights are equal, so the total is 2^19 × S for the sum S of the
// four pixels and the result (S + 2) >> 2: pmaddubsw by ones adds the two
// pixels of a row, a 16-bit add the two rows, and pmulhrsw by 8192 gives
// (S × 8192 + 2^14) >> 15, the same.
//
// Loads read whole source pixels up to the last one the row covers, never
// past it; stores of 24-bit pixels write 16 bytes of which 12 count, so the
// last pixels are left to the narrower steps and the scalar form.
#include "engine/capture/scale_ratios.h"

#include <cstring>

#include "base/prefetch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_RATIO_X86 1
#endif

namespace zelk {

namespace {

constexpr std::uint32_t kRounding = 1u << (kFinalShift - 1);

void threeToTwoScalar(const RatioRow& row, std::uint8_t* out, std::int32_t begin, std::int32_t end,
                      std::int32_t bytes) {
    for (std::int32_t x = begin; x < end; ++x) {
        const bool odd = x % 2 != 0;
        const std::int32_t first = 3 * (x / 2) + (odd ? 1 : 0);
        const std::uint32_t w0 = odd ? row.farColumn : row.nearColumn;
        const std::uint32_t w1 = odd ? row.nearColumn : row.farColumn;
        const std::uint8_t* a = row.top + static_cast<std::ptrdiff_t>(first) * 4;
        const std::uint8_t* b = row.bottom + static_cast<std::ptrdiff_t>(first) * 4;
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(x) * bytes;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t near = a[c] * row.topWeight + b[c] * row.bottomWeight;
            const std::uint32_t far = a[c + 4] * row.topWeight + b[c + 4] * row.bottomWeight;
            target[c] =
                static_cast<std::uint8_t>((w0 * near + w1 * far + kRounding) >> kFinalShift);
        }
        if (bytes == 4) {
            target[3] = 0;
        }
    }
}

void twoToOneScalar(const RatioRow& row, std::uint8_t* out, std::int32_t begin, std::int32_t end,
                    std::int32_t bytes) {
    for (std::int32_t x = begin; x < end; ++x) {
        const std::uint8_t* a = row.top + static_cast<std::ptrdiff_t>(x) * 8;
        const std::uint8_t* b = row.bottom + static_cast<std::ptrdiff_t>(x) * 8;
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(x) * bytes;
        for (int c = 0; c < 3; ++c) {
            target[c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        }
        if (bytes == 4) {
            target[3] = 0;
        }
    }
}

#ifdef ZELK_RATIO_X86

// From the pixels 3m … 3m + 3 of a 16-byte lane: the channel pairs of output
// pixels 2m and 2m + 1 (the fourth byte of each cleared).
alignas(32) constexpr std::int8_t kTriplePairs[32] = {
    0, 4, 1, 5, 2, 6, -128, -128, 4, 8, 5, 9, 6, 10, -128, -128,
    0, 4, 1, 5, 2, 6, -128, -128, 4, 8, 5, 9, 6, 10, -128, -128};
// From the pixels 0 … 3 of a lane: the channel pairs of pixels 0 and 1, then
// of 2 and 3.
alignas(32) constexpr std::int8_t kNeighbourPairs[32] = {
    0, 4, 1, 5, 2, 6, -128, -128, 8, 12, 9, 13, 10, 14, -128, -128,
    0, 4, 1, 5, 2, 6, -128, -128, 8, 12, 9, 13, 10, 14, -128, -128};
// Four BGRX pixels → 12 bytes of BGR.
alignas(32) constexpr std::int8_t kDropFourth[32] = {
    0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128,
    0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128};

inline void prefetch(const std::uint8_t* at, std::ptrdiff_t ahead) {
    if (ahead != 0) {
        prefetchForRead(at + ahead);
    }
}

// ---------------------------------------------------------------- SSSE3 ---

struct Weights128 {
    __m128i rows, even, odd;
};

__attribute__((target("ssse3"))) inline Weights128 weights128(const RatioRow& row) {
    return {_mm_set1_epi16(static_cast<short>(row.topWeight | (row.bottomWeight << 8))),
            _mm_set1_epi32(static_cast<int>(row.nearColumn | (row.farColumn << 16))),
            _mm_set1_epi32(static_cast<int>(row.farColumn | (row.nearColumn << 16)))};
}

__attribute__((target("ssse3"))) inline __m128i load128(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("ssse3"))) inline __m128i mask128(const std::int8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Output pixels 2m and 2m + 1 from the source pixels at a and b (3m on):
// 16-bit words B G R 0 of each, the totals shifted by 16.
__attribute__((target("ssse3"))) inline __m128i tripleWords128(const std::uint8_t* a,
                                                               const std::uint8_t* b,
                                                               const Weights128& w) {
    const __m128i order = mask128(kTriplePairs);
    const __m128i top = _mm_shuffle_epi8(load128(a), order);
    const __m128i bottom = _mm_shuffle_epi8(load128(b), order);
    const __m128i even =
        _mm_madd_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(top, bottom), w.rows), w.even);
    const __m128i odd =
        _mm_madd_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(top, bottom), w.rows), w.odd);
    return _mm_packs_epi32(_mm_srai_epi32(even, 16), _mm_srai_epi32(odd, 16));
}

template <bool kBgrx>
__attribute__((target("ssse3"))) inline void store4(std::uint8_t* out, __m128i pixels) {
    if constexpr (kBgrx) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(pixels, mask128(kDropFourth)));
    }
}

// Four output pixels a step. The second triple's load reaches the pixel
// after it, and a 24-bit store 4 bytes past the step: the step is taken
// while a pixel beyond it is left (width is even).
template <bool kBgrx>
__attribute__((target("ssse3"))) std::int32_t threeToTwoSsse3(const RatioRow& row,
                                                              std::uint8_t* out, std::int32_t begin,
                                                              std::int32_t width) {
    const Weights128 w = weights128(row);
    const __m128i finish = _mm_set1_epi16(1 << 10);
    std::int32_t x = begin;
    for (; x + 4 < width; x += 4) {
        const std::uint8_t* a = row.top + static_cast<std::ptrdiff_t>(x) * 6;
        const std::uint8_t* b = row.bottom + static_cast<std::ptrdiff_t>(x) * 6;
        const __m128i first = _mm_mulhrs_epi16(tripleWords128(a, b, w), finish);
        const __m128i second = _mm_mulhrs_epi16(tripleWords128(a + 12, b + 12, w), finish);
        store4<kBgrx>(out + static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3),
                      _mm_packus_epi16(first, second));
    }
    return x;
}

// Output pixels 2m and 2m + 1 from the source pixels at a and b (4m on):
// the 16-bit sums of their four pixels.
__attribute__((target("ssse3"))) inline __m128i neighbourSums128(const std::uint8_t* a,
                                                                 const std::uint8_t* b) {
    const __m128i order = mask128(kNeighbourPairs);
    const __m128i ones = _mm_set1_epi8(1);
    return _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(load128(a), order), ones),
                         _mm_maddubs_epi16(_mm_shuffle_epi8(load128(b), order), ones));
}

template <bool kBgrx>
__attribute__((target("ssse3"))) std::int32_t twoToOneSsse3(const RatioRow& row, std::uint8_t* out,
                                                            std::int32_t begin,
                                                            std::int32_t width) {
    const __m128i finish = _mm_set1_epi16(1 << 13);
    const std::int32_t keep = kBgrx ? 0 : 2;
    std::int32_t x = begin;
    for (; x + 4 + keep <= width; x += 4) {
        const std::uint8_t* a = row.top + static_cast<std::ptrdiff_t>(x) * 8;
        const std::uint8_t* b = row.bottom + static_cast<std::ptrdiff_t>(x) * 8;
        const __m128i first = _mm_mulhrs_epi16(neighbourSums128(a, b), finish);
        const __m128i second = _mm_mulhrs_epi16(neighbourSums128(a + 16, b + 16), finish);
        store4<kBgrx>(out + static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3),
                      _mm_packus_epi16(first, second));
    }
    return x;
}

// ----------------------------------------------------------------- AVX2 ---

struct Weights256 {
    __m256i rows, even, odd;
};

__attribute__((target("avx2"))) inline Weights256 weights256(const RatioRow& row) {
    return {_mm256_set1_epi16(static_cast<short>(row.topWeight | (row.bottomWeight << 8))),
            _mm256_set1_epi32(static_cast<int>(row.nearColumn | (row.farColumn << 16))),
            _mm256_set1_epi32(static_cast<int>(row.farColumn | (row.nearColumn << 16)))};
}

__attribute__((target("avx2"))) inline __m256i mask256(const std::int8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// kTriplePairs in each lane for a triple at the start of the lane (0) or
// 4 bytes into it (4): low lane and high lane.
constexpr std::int8_t triplePairsAt(int lane, int start, int j) {
    return kTriplePairs[j] < 0 ? static_cast<std::int8_t>(-128)
                               : static_cast<std::int8_t>(kTriplePairs[j] + start);
}

struct alignas(32) LaneMask {
    std::int8_t bytes[32];
};

constexpr LaneMask triplePairsAt(int lowStart, int highStart) {
    LaneMask mask{};
    for (int j = 0; j < 16; ++j) {
        mask.bytes[j] = triplePairsAt(0, lowStart, j);
        mask.bytes[16 + j] = triplePairsAt(1, highStart, j);
    }
    return mask;
}

// A 32-byte load at 4 bytes before triple t holds triple t 4 bytes into its
// low lane and triple t + 1 at the start of its high lane: one plain load
// for two triples. Only where that would start before the row, or reach
// past its last pixel, are the lanes loaded apart.
constexpr LaneMask kPairsInLoad = triplePairsAt(4, 0);
constexpr LaneMask kPairsAtStarts = triplePairsAt(0, 0);
constexpr LaneMask kPairsAtEnd = triplePairsAt(0, 4);

__attribute__((target("avx2"))) inline __m256i loadLanes(const std::uint8_t* low,
                                                         const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The channel pairs of the four triples of an 8-pixel step in one source
// row (p: its first triple): triples 0 and 1 in `first`, 2 and 3 in
// `second`, one per lane. The first step of a row loads the lanes of
// `first` apart, the last those of `second`.
template <bool kFirst, bool kLast>
__attribute__((target("avx2"))) inline void stepPairs(const std::uint8_t* p, __m256i& first,
                                                      __m256i& second) {
    if constexpr (kFirst) {
        first = _mm256_shuffle_epi8(loadLanes(p, p + 12), mask256(kPairsAtStarts.bytes));
    } else {
        first = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4)),
                                    mask256(kPairsInLoad.bytes));
    }
    if constexpr (kLast) {
        second = _mm256_shuffle_epi8(loadLanes(p + 24, p + 32), mask256(kPairsAtEnd.bytes));
    } else {
        second = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 20)),
                                     mask256(kPairsInLoad.bytes));
    }
}

// The channel pairs of two triples in two source rows → output pixels 2m,
// 2m + 1 in the low lane and 2m + 4, 2m + 5 in the high one, rounded, the
// words of the two pixels alternating (B B G G R R X X): the blend takes
// the high 16 bits of each total.
__attribute__((target("avx2"))) inline __m256i tripleWords256(__m256i top, __m256i bottom,
                                                              const Weights256& w) {
    const __m256i even =
        _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(top, bottom), w.rows), w.even);
    const __m256i odd =
        _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(top, bottom), w.rows), w.odd);
    return _mm256_mulhrs_epi16(_mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xAA),
                               _mm256_set1_epi16(1 << 10));
}

// The 8 output pixels of a step from the pairs of its two source rows:
// pixels 0, 1 | 2, 3 from the first and 4, 5 | 6, 7 from the second, packed
// and put in order, 0 … 3 in the low lane.
__attribute__((target("avx2"))) inline __m256i stepPixels(__m256i top0, __m256i top1,
                                                          __m256i bottom0, __m256i bottom1,
                                                          const Weights256& w) {
    return _mm256_permute4x64_epi64(
        _mm256_packus_epi16(tripleWords256(top0, bottom0, w), tripleWords256(top1, bottom1, w)),
        0xD8);
}

// Pixels 0 … 3 of a lane whose channels alternate between pixels 0 and 1
// (bytes 0 … 7) and 2 and 3 (8 … 15) → BGRX, or BGR in 12 bytes.
alignas(32) constexpr std::int8_t kAlternateToBgrx[32] = {0,  2, 4,  6,  1,  3,  5, 7,  8,  10, 12,
                                                          14, 9, 11, 13, 15, 0,  2, 4,  6,  1,  3,
                                                          5,  7, 8,  10, 12, 14, 9, 11, 13, 15};
alignas(32) constexpr std::int8_t kAlternateToBgr[32] = {
    0, 2, 4, 1, 3, 5, 8, 10, 12, 9, 11, 13, -128, -128, -128, -128,
    0, 2, 4, 1, 3, 5, 8, 10, 12, 9, 11, 13, -128, -128, -128, -128};

// Eight 24-bit pixels, 0 … 3 in the low lane and 4 … 7 in the high one,
// each lane's 12 bytes first. The high lane's 16-byte store reaches 4 bytes
// past them; at the end of a row it is stored as 8 and 4 bytes instead.
template <bool kLast>
__attribute__((target("avx2"))) inline void storeBgr8(std::uint8_t* out, __m256i packed) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    if constexpr (kLast) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
        std::memcpy(out + 20, &last, 4);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), high);
    }
}

template <bool kBgrx, bool kLast>
__attribute__((target("avx2"))) inline void storeAlternate8(std::uint8_t* out, __m256i pixels) {
    if constexpr (kBgrx) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_shuffle_epi8(pixels, mask256(kAlternateToBgrx)));
    } else {
        storeBgr8<kLast>(out, _mm256_shuffle_epi8(pixels, mask256(kAlternateToBgr)));
    }
}

// Eight output pixels, 0 … 3 in the low lane and 4 … 7 in the high one.
template <bool kBgrx, bool kLast>
__attribute__((target("avx2"))) inline void store8(std::uint8_t* out, __m256i pixels) {
    if constexpr (kBgrx) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
    } else {
        storeBgr8<kLast>(out, _mm256_shuffle_epi8(pixels, mask256(kDropFourth)));
    }
}

template <bool kBgrx, bool kFirst, bool kLast>
__attribute__((target("avx2"), always_inline)) inline void threeToTwoStep(const RatioRow& row,
                                                                          const Weights256& w,
                                                                          std::uint8_t* out,
                                                                          std::int32_t x) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * 6;
    prefetch(row.top + at + 32, row.ahead);
    prefetch(row.bottom + at + 32, row.ahead);
    __m256i top0, top1, bottom0, bottom1;
    stepPairs<kFirst, kLast>(row.top + at, top0, top1);
    stepPairs<kFirst, kLast>(row.bottom + at, bottom0, bottom1);
    storeAlternate8<kBgrx, kLast>(out + static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3),
                                  stepPixels(top0, top1, bottom0, bottom1, w));
}

// Eight output pixels a step: the first step of the row, the middle ones
// and the last (a row of 8 to 15 pixels has one step, both first and last);
// the rest go through SSSE3 and the scalar form.
template <bool kBgrx>
__attribute__((target("avx2"))) std::int32_t threeToTwoAvx2(const RatioRow& rowIn,
                                                            std::uint8_t* out, std::int32_t width) {
    // A copy the stores cannot alias, so that its pointers stay in registers.
    const RatioRow row = rowIn;
    const Weights256 w = weights256(row);
    std::int32_t x = 0;
    if (width >= 16) {
        threeToTwoStep<kBgrx, true, false>(row, w, out, 0);
        for (x = 8; x + 16 <= width; x += 8) {
            threeToTwoStep<kBgrx, false, false>(row, w, out, x);
        }
        threeToTwoStep<kBgrx, false, true>(row, w, out, x);
        x += 8;
    } else if (width >= 8) {
        threeToTwoStep<kBgrx, true, true>(row, w, out, 0);
        x = 8;
    }
    return threeToTwoSsse3<kBgrx>(row, out, x, width);
}

template <bool kBgrx, bool kFirst, bool kLast>
__attribute__((target("avx2"), always_inline)) inline void threeToTwoPairStep(
    const RatioRow& first, const RatioRow& second, const Weights256& w0, const Weights256& w1,
    std::uint8_t* out0, std::uint8_t* out1, std::int32_t x) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * 6;
    prefetch(first.top + at + 32, first.ahead);
    prefetch(first.bottom + at + 32, first.ahead);
    prefetch(second.bottom + at + 32, first.ahead);
    __m256i top0, top1, middle0, middle1, bottom0, bottom1;
    stepPairs<kFirst, kLast>(first.top + at, top0, top1);
    stepPairs<kFirst, kLast>(first.bottom + at, middle0, middle1);
    stepPairs<kFirst, kLast>(second.bottom + at, bottom0, bottom1);
    const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3);
    storeAlternate8<kBgrx, kLast>(out0 + to, stepPixels(top0, top1, middle0, middle1, w0));
    storeAlternate8<kBgrx, kLast>(out1 + to, stepPixels(middle0, middle1, bottom0, bottom1, w1));
}

// Two rows at once, the middle source row arranged once for both.
template <bool kBgrx>
__attribute__((target("avx2"))) std::int32_t threeToTwoPairAvx2(const RatioRow& firstIn,
                                                                const RatioRow& secondIn,
                                                                std::uint8_t* out0,
                                                                std::uint8_t* out1,
                                                                std::int32_t width) {
    const RatioRow first = firstIn;
    const RatioRow second = secondIn;
    const Weights256 w0 = weights256(first);
    const Weights256 w1 = weights256(second);
    if (width >= 16) {
        threeToTwoPairStep<kBgrx, true, false>(first, second, w0, w1, out0, out1, 0);
        std::int32_t x = 8;
        for (; x + 16 <= width; x += 8) {
            threeToTwoPairStep<kBgrx, false, false>(first, second, w0, w1, out0, out1, x);
        }
        threeToTwoPairStep<kBgrx, false, true>(first, second, w0, w1, out0, out1, x);
        return x + 8;
    }
    if (width >= 8) {
        threeToTwoPairStep<kBgrx, true, true>(first, second, w0, w1, out0, out1, 0);
        return 8;
    }
    return 0;
}

// Output pixels 2m, 2m + 1 (low lane) and 2m + 2, 2m + 3 (high lane) from
// the 8 source pixels at a and b.
__attribute__((target("avx2"))) inline __m256i neighbourSums256(const std::uint8_t* a,
                                                                const std::uint8_t* b) {
    const __m256i order = mask256(kNeighbourPairs);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    return _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(top, order), ones),
                            _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom, order), ones));
}

template <bool kBgrx, bool kLast>
__attribute__((target("avx2"), always_inline)) inline void twoToOneStep(const RatioRow& row,
                                                                        std::uint8_t* out,
                                                                        std::int32_t x) {
    const std::uint8_t* a = row.top + static_cast<std::ptrdiff_t>(x) * 8;
    const std::uint8_t* b = row.bottom + static_cast<std::ptrdiff_t>(x) * 8;
    prefetch(a, row.ahead);
    prefetch(b, row.ahead);
    const __m256i finish = _mm256_set1_epi16(1 << 13);
    const __m256i first = _mm256_mulhrs_epi16(neighbourSums256(a, b), finish);
    const __m256i second = _mm256_mulhrs_epi16(neighbourSums256(a + 32, b + 32), finish);
    // Lanes (0, 1 | 4, 5) and (2, 3 | 6, 7) → 0 … 3 | 4 … 7.
    store8<kBgrx, kLast>(out + static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3),
                         _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
}

template <bool kBgrx>
__attribute__((target("avx2"))) std::int32_t twoToOneAvx2(const RatioRow& rowIn, std::uint8_t* out,
                                                          std::int32_t width) {
    const RatioRow row = rowIn;
    std::int32_t x = 0;
    for (; x + 8 < width; x += 8) {
        twoToOneStep<kBgrx, false>(row, out, x);
    }
    if (x + 8 == width) {
        twoToOneStep<kBgrx, true>(row, out, x);
        return width;
    }
    return twoToOneSsse3<kBgrx>(row, out, x, width);
}

#endif  // ZELK_RATIO_X86

// How far the vector steps of the path get in the row.
template <bool kBgrx>
std::int32_t vectorPart(ScalePath path, ScaleRatio ratio, const RatioRow& row, std::uint8_t* out,
                        std::int32_t width) {
#ifdef ZELK_RATIO_X86
    const bool three = ratio == ScaleRatio::ThreeToTwo;
    switch (path) {
        case ScalePath::Avx2:
            return three ? threeToTwoAvx2<kBgrx>(row, out, width)
                         : twoToOneAvx2<kBgrx>(row, out, width);
        case ScalePath::Ssse3:
            return three ? threeToTwoSsse3<kBgrx>(row, out, 0, width)
                         : twoToOneSsse3<kBgrx>(row, out, 0, width);
        case ScalePath::Scalar:
            break;
    }
#endif
    return 0;
}

}  // namespace

void scaleRatioRowPair(ScalePath path, const RatioRow& first, const RatioRow& second,
                       std::uint8_t* out0, std::uint8_t* out1, std::int32_t width,
                       PixelLayout layout) {
    std::int32_t done = 0;
#ifdef ZELK_RATIO_X86
    if (path == ScalePath::Avx2 && cpuRuns(path) && first.bottom == second.top) {
        done = layout == PixelLayout::Bgrx32
                   ? threeToTwoPairAvx2<true>(first, second, out0, out1, width)
                   : threeToTwoPairAvx2<false>(first, second, out0, out1, width);
    }
#endif
    // The rest of both rows, as single rows from where the pair stopped.
    const std::int32_t bytes = layout == PixelLayout::Bgrx32 ? 4 : 3;
    const auto rest = [&](const RatioRow& row, std::uint8_t* out) {
        RatioRow from = row;
        from.top += static_cast<std::ptrdiff_t>(done) * 6;
        from.bottom += static_cast<std::ptrdiff_t>(done) * 6;
        scaleRatioRow(path, ScaleRatio::ThreeToTwo, from,
                      out + static_cast<std::ptrdiff_t>(done) * bytes, width - done, layout);
    };
    rest(first, out0);
    rest(second, out1);
}

void scaleRatioRow(ScalePath path, ScaleRatio ratio, const RatioRow& row, std::uint8_t* out,
                   std::int32_t width, PixelLayout layout) {
    if (ratio == ScaleRatio::General || !cpuRuns(path)) {
        path = ScalePath::Scalar;
    }
    const bool bgrx = layout == PixelLayout::Bgrx32;
    const std::int32_t done = bgrx ? vectorPart<true>(path, ratio, row, out, width)
                                   : vectorPart<false>(path, ratio, row, out, width);
    const std::int32_t bytes = bgrx ? 4 : 3;
    if (ratio == ScaleRatio::ThreeToTwo) {
        threeToTwoScalar(row, out, done, width, bytes);
    } else if (ratio == ScaleRatio::TwoToOne) {
        twoToOneScalar(row, out, done, width, bytes);
    }
}

}  // namespace zelk
