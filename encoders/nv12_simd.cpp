// Vector forms of the BGR24 → NV12 conversion. Both give exactly the bytes of
// toNv12Reference. One pshufb pass turns 8 pixels into two vectors of byte
// pairs, (B, G) and (G, R), and pmaddubsw (unsigned bytes × signed bytes,
// pairs added into 16 bits) does every product from there:
//   luma: 66 R + 129 G + 25 B = (25 B + 100 G) + (29 G + 66 R); each pair
//     stays at most 31 875, so nothing saturates, and the sum plus
//     128 + 16 × 256 stays below 65 536: a 16-bit add and a logical shift by 8
//     are exact.
//   chroma: every coefficient is even, so U = (2 t + 131 584) >> 10 =
//     (t + 65 792) >> 9 with t = Σ (56 B − 37 G − 19 R) over the block (and
//     56 R − 47 G − 9 B for V). One pixel's term lies within ±14 280, the two
//     rows of a column within ±28 560 (still 16 bits); pmaddwd adds the two
//     columns of a block into 32 bits, where the rounding and shift happen.
//     The AVX2 path multiplies by 128 in that pmaddwd, which puts every
//     result in the high 16 bits of its lane: a word blend of V with U moved
//     down is then already the U V U V … order of a chroma row.
// Each vector step reads whole pixels only (48 bytes for 16 pixels), so no row
// is read past its last pixel; the columns left over go through the scalar
// formulas.
//
// The AVX2 path gathers its pairs with one shuffle per 8 pixels: each lane
// gets the 16 bytes that start 4 bytes before a group of 4 pixels (at the
// row's start: the group's own first byte), which an in-lane pshufb turns
// into 4 (B, G) pairs and 4 (G, R) pairs. Lane 0 takes the groups of pixels
// 0…15 of a 32-pixel step and lane 1 those of pixels 16…31, so that after
// unpacking two groups every lane holds its 8 pixels in order, as the packs
// and stores need them. No load reaches past a group's last byte.
#include "encoders/nv12.h"
#include "encoders/nv12_coefficients.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_NV12_X86 1
#endif

namespace zelk {

namespace {

using namespace nv12;

struct RowPair {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
    std::uint8_t* lumaTop;
    std::uint8_t* lumaBottom;
    std::uint8_t* chroma;
};

#ifdef ZELK_NV12_X86

// pshufb masks for 16 pixels held in three 16-byte registers (48 bytes):
// pairs[kind][half][register] gathers the (B, G) pairs (kind 0) or (G, R)
// pairs (kind 1) of pixels 8 × half … 8 × half + 7 from that register, for
// registers half and half + 1; -128 clears the byte. Each row is 32 bytes so
// that AVX2 reads the same mask for both of its lanes.
struct alignas(32) ShuffleMasks {
    std::int8_t pairs[2][2][2][32];
    std::int8_t interleave[32];  // U0…U7 V0…V7 → U0 V0 U1 V1 …
    // AVX2: 4 pixels of each lane → (B, G) ×4 then (G, R) ×4, the pixels
    // starting at byte 4 of both lanes, or (at a row's start) at byte 0 of
    // the low lane.
    std::int8_t group[2][32];
};

// Where each lane's first pixel starts, for the two group masks.
constexpr int kGroupStarts[2][2] = {{4, 4}, {0, 4}};

constexpr ShuffleMasks makeShuffleMasks() {
    ShuffleMasks masks{};
    for (int kind = 0; kind < 2; ++kind) {
        for (int half = 0; half < 2; ++half) {
            for (int which = 0; which < 2; ++which) {
                const int reg = half + which;
                for (int j = 0; j < 32; ++j) {
                    const int pixel = 8 * half + (j % 16) / 2;
                    const int source = 3 * pixel + kind + j % 2 - 16 * reg;
                    masks.pairs[kind][half][which][j] =
                        static_cast<std::int8_t>(source >= 0 && source < 16 ? source : -128);
                }
            }
        }
    }
    for (int j = 0; j < 32; ++j) {
        masks.interleave[j] = static_cast<std::int8_t>((j % 16) / 2 + 8 * (j % 2));
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (int j = 0; j < 32; ++j) {
            const int lane = j / 16;
            const int inLane = j % 16;
            const int pixel = (inLane % 8) / 2;
            const int channel = inLane / 8 + inLane % 2;  // B G | G R
            masks.group[kind][j] =
                static_cast<std::int8_t>(kGroupStarts[kind][lane] + 3 * pixel + channel);
        }
    }
    return masks;
}

constexpr ShuffleMasks kMasks = makeShuffleMasks();

// ---------------------------------------------------------------- SSSE3 ---

struct Pairs128 {
    __m128i bg, gr;
};

// Per-pixel chroma terms of 8 pixels (16-bit).
struct Chroma128 {
    __m128i u, v;
};

__attribute__((target("ssse3"))) inline __m128i mask128(const std::int8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

__attribute__((target("ssse3"))) inline Pairs128 pairs8(const __m128i* in, int half) {
    const auto& m = kMasks.pairs;
    return {_mm_or_si128(_mm_shuffle_epi8(in[half], mask128(m[0][half][0])),
                         _mm_shuffle_epi8(in[half + 1], mask128(m[0][half][1]))),
            _mm_or_si128(_mm_shuffle_epi8(in[half], mask128(m[1][half][0])),
                         _mm_shuffle_epi8(in[half + 1], mask128(m[1][half][1])))};
}

__attribute__((target("ssse3"))) inline __m128i luma8(const Pairs128& p) {
    const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(p.bg, _mm_set1_epi16(kLumaBg)),
                                      _mm_maddubs_epi16(p.gr, _mm_set1_epi16(kLumaGr)));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(kLumaBias)), 8);
}

__attribute__((target("ssse3"))) inline Chroma128 chroma8(const Pairs128& p) {
    return {_mm_add_epi16(_mm_maddubs_epi16(p.bg, _mm_set1_epi16(kUBg)),
                          _mm_maddubs_epi16(p.gr, _mm_set1_epi16(kUGr))),
            _mm_add_epi16(_mm_maddubs_epi16(p.bg, _mm_set1_epi16(kVBg)),
                          _mm_maddubs_epi16(p.gr, _mm_set1_epi16(kVGr)))};
}

// Writes the luma of 16 pixels and returns their chroma terms.
__attribute__((target("ssse3"))) inline void row16(const std::uint8_t* pixels, std::uint8_t* luma,
                                                   Chroma128& low, Chroma128& high) {
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32))};
    const Pairs128 first = pairs8(in, 0);
    const Pairs128 second = pairs8(in, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma),
                     _mm_packus_epi16(luma8(first), luma8(second)));
    low = chroma8(first);
    high = chroma8(second);
}

// (column sums of 8 pixels) → the 32-bit results of 4 blocks.
__attribute__((target("ssse3"))) inline __m128i blocks4(__m128i columns) {
    const __m128i sum = _mm_madd_epi16(columns, _mm_set1_epi16(1));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kChromaBias)), 9);
}

__attribute__((target("ssse3"))) std::int32_t rowPairSsse3(const RowPair& rows,
                                                           std::int32_t width) {
    const std::uint8_t* const top = rows.top;
    const std::uint8_t* const bottom = rows.bottom;
    std::uint8_t* const lumaTop = rows.lumaTop;
    std::uint8_t* const lumaBottom = rows.lumaBottom;
    std::uint8_t* const chroma = rows.chroma;
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        Chroma128 topLow, topHigh, bottomLow, bottomHigh;
        row16(top + 3 * x, lumaTop + x, topLow, topHigh);
        row16(bottom + 3 * x, lumaBottom + x, bottomLow, bottomHigh);
        const __m128i u = _mm_packs_epi32(blocks4(_mm_add_epi16(topLow.u, bottomLow.u)),
                                          blocks4(_mm_add_epi16(topHigh.u, bottomHigh.u)));
        const __m128i v = _mm_packs_epi32(blocks4(_mm_add_epi16(topLow.v, bottomLow.v)),
                                          blocks4(_mm_add_epi16(topHigh.v, bottomHigh.v)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + x),
                         _mm_shuffle_epi8(_mm_packus_epi16(u, v), mask128(kMasks.interleave)));
    }
    return x;
}

// ----------------------------------------------------------------- AVX2 ---
// The same steps on two 128-bit lanes: lane 0 holds pixels 0…15 and lane 1
// pixels 16…31 of a 32-pixel step, so the in-lane shuffles and packs keep
// every result in order.

struct Pairs256 {
    __m256i bg, gr;
};

struct Chroma256 {
    __m256i u, v;
};

__attribute__((target("avx2"))) inline __m256i mask256(const std::int8_t* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

__attribute__((target("avx2"))) inline __m256i loadLanes(const std::uint8_t* low,
                                                         const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline Pairs256 pairs16(const __m256i* in, int half) {
    const auto& m = kMasks.pairs;
    return {_mm256_or_si256(_mm256_shuffle_epi8(in[half], mask256(m[0][half][0])),
                            _mm256_shuffle_epi8(in[half + 1], mask256(m[0][half][1]))),
            _mm256_or_si256(_mm256_shuffle_epi8(in[half], mask256(m[1][half][0])),
                            _mm256_shuffle_epi8(in[half + 1], mask256(m[1][half][1])))};
}

__attribute__((target("avx2"))) inline __m256i luma16(const Pairs256& p) {
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(p.bg, _mm256_set1_epi16(kLumaBg)),
                                         _mm256_maddubs_epi16(p.gr, _mm256_set1_epi16(kLumaGr)));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(kLumaBias)), 8);
}

__attribute__((target("avx2"))) inline Chroma256 chroma16(const Pairs256& p) {
    return {_mm256_add_epi16(_mm256_maddubs_epi16(p.bg, _mm256_set1_epi16(kUBg)),
                             _mm256_maddubs_epi16(p.gr, _mm256_set1_epi16(kUGr))),
            _mm256_add_epi16(_mm256_maddubs_epi16(p.bg, _mm256_set1_epi16(kVBg)),
                             _mm256_maddubs_epi16(p.gr, _mm256_set1_epi16(kVGr)))};
}

// (B, G) and (G, R) pairs of group 0…3 (`group`) of a 32-pixel step in lane
// 0 and of group 4…7 in lane 1.
template <bool kRowStart>
__attribute__((target("avx2"))) inline __m256i groups(const std::uint8_t* step, int group) {
    const std::uint8_t* low = step + 12 * group;
    const std::uint8_t* high = low + 48;
    if constexpr (kRowStart) {
        if (group == 0) {
            return _mm256_shuffle_epi8(loadLanes(low, high - 4), mask256(kMasks.group[1]));
        }
    }
    return _mm256_shuffle_epi8(loadLanes(low - 4, high - 4), mask256(kMasks.group[0]));
}

// Pixels 0…31 of a row: the pairs of pixels 0…7 and 16…23 (first) and of
// 8…15 and 24…31 (second), in the lanes' order.
template <bool kRowStart>
__attribute__((target("avx2"))) inline void pairs32(const std::uint8_t* pixels, Pairs256& first,
                                                    Pairs256& second) {
    const __m256i g0 = groups<kRowStart>(pixels, 0);
    const __m256i g1 = groups<kRowStart>(pixels, 1);
    const __m256i g2 = groups<kRowStart>(pixels, 2);
    const __m256i g3 = groups<kRowStart>(pixels, 3);
    first = {_mm256_unpacklo_epi64(g0, g1), _mm256_unpackhi_epi64(g0, g1)};
    second = {_mm256_unpacklo_epi64(g2, g3), _mm256_unpackhi_epi64(g2, g3)};
}

template <bool kRowStart>
__attribute__((target("avx2"))) inline void row32(const std::uint8_t* pixels, std::uint8_t* luma,
                                                  Chroma256& low, Chroma256& high) {
    Pairs256 first, second;
    pairs32<kRowStart>(pixels, first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma),
                        _mm256_packus_epi16(luma16(first), luma16(second)));
    low = chroma16(first);
    high = chroma16(second);
}

// (column sums of 8 pixels) → the results of 4 blocks, each in the high 16
// bits of its 32-bit lane: madd by 128 gives 128 t, and
// (128 t + 128 × 65 792) >> 16 = (t + 65 792) >> 9.
__attribute__((target("avx2"))) inline __m256i blocksHigh8(__m256i columns) {
    const __m256i sum = _mm256_madd_epi16(columns, _mm256_set1_epi16(128));
    return _mm256_add_epi32(sum, _mm256_set1_epi32(128 * kChromaBias));
}

// U and V of 4 blocks per lane as the words U0 V0 U1 V1 …, the order of a
// chroma row.
__attribute__((target("avx2"))) inline __m256i chromaWords(const Chroma256& top,
                                                           const Chroma256& bottom) {
    const __m256i u = blocksHigh8(_mm256_add_epi16(top.u, bottom.u));
    const __m256i v = blocksHigh8(_mm256_add_epi16(top.v, bottom.v));
    return _mm256_blend_epi16(_mm256_srli_epi32(u, 16), v, 0xAA);
}

// Columns x … x + 31 of a pair of rows.
template <bool kRowStart>
__attribute__((target("avx2"))) inline void step32(const std::uint8_t* top,
                                                   const std::uint8_t* bottom,
                                                   std::uint8_t* lumaTop, std::uint8_t* lumaBottom,
                                                   std::uint8_t* chroma, std::int32_t x) {
    Chroma256 topLow, topHigh, bottomLow, bottomHigh;
    row32<kRowStart>(top + 3 * x, lumaTop + x, topLow, topHigh);
    row32<kRowStart>(bottom + 3 * x, lumaBottom + x, bottomLow, bottomHigh);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(chroma + x),
        _mm256_packus_epi16(chromaWords(topLow, bottomLow), chromaWords(topHigh, bottomHigh)));
}

__attribute__((target("avx2"))) std::int32_t rowPairAvx2(const RowPair& rows, std::int32_t width) {
    // Locals, so that the stores (uint8_t, which may alias anything) do not
    // make the compiler reload the row pointers on every step.
    const std::uint8_t* const top = rows.top;
    const std::uint8_t* const bottom = rows.bottom;
    std::uint8_t* const lumaTop = rows.lumaTop;
    std::uint8_t* const lumaBottom = rows.lumaBottom;
    std::uint8_t* const chroma = rows.chroma;
    std::int32_t x = 0;
    if (width >= 32) {
        step32<true>(top, bottom, lumaTop, lumaBottom, chroma, 0);
        for (x = 32; x + 32 <= width; x += 32) {
            step32<false>(top, bottom, lumaTop, lumaBottom, chroma, x);
        }
    }
    // A 16-pixel step for what is left, before the scalar remainder.
    return x + rowPairSsse3(RowPair{rows.top + 3 * x, rows.bottom + 3 * x, rows.lumaTop + x,
                                    rows.lumaBottom + x, rows.chroma + x},
                            width - x);
}

#endif  // ZELK_NV12_X86

using RowPairKernel = std::int32_t (*)(const RowPair&, std::int32_t);

std::int32_t rowPairNone(const RowPair&, std::int32_t) {
    return 0;
}

RowPairKernel kernelFor(Nv12Path path) {
#ifdef ZELK_NV12_X86
    switch (path) {
        case Nv12Path::Avx2:
            return rowPairAvx2;
        case Nv12Path::Ssse3:
            return rowPairSsse3;
        case Nv12Path::Scalar:
            break;
    }
#endif
    return rowPairNone;
}

}  // namespace

void toNv12WithPath(Nv12Path path, const std::uint8_t* pixels, std::int32_t stride,
                    std::uint8_t* destination, std::int32_t width, std::int32_t height) {
    const RowPairKernel kernel = cpuRuns(path) ? kernelFor(path) : kernelFor(Nv12Path::Scalar);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::int32_t evenWidth = width & ~1;
    std::uint8_t* chroma = destination + w * static_cast<std::size_t>(height);
    for (std::int32_t k = 0; k < height / 2; ++k) {
        const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(2 * k) * stride;
        RowPair rows{top, top + stride, destination + static_cast<std::size_t>(2 * k) * w,
                     destination + static_cast<std::size_t>(2 * k + 1) * w,
                     chroma + static_cast<std::size_t>(k) * w};
        const std::int32_t done = kernel(rows, evenWidth);
        toNv12RowPairScalar(rows.top, rows.bottom, rows.lumaTop, rows.lumaBottom, rows.chroma, done,
                            evenWidth);
        toNv12LumaScalar(rows.top, rows.lumaTop, evenWidth, width);
        toNv12LumaScalar(rows.bottom, rows.lumaBottom, evenWidth, width);
    }
    if (height % 2 != 0) {
        const std::int32_t last = height - 1;
        toNv12LumaScalar(pixels + static_cast<std::ptrdiff_t>(last) * stride,
                         destination + static_cast<std::size_t>(last) * w, 0, width);
    }
}

namespace {

// A picture made on demand, two rows at a time: each pair is made (scaled,
// with its overlays) into a small buffer that is still in the cache when it
// is converted, so the captured image is read once.
void composedToNv12(FrameRows& rows, std::uint8_t* destination, std::int32_t width,
                    std::int32_t height) {
    const Nv12Path path = bestCpuLevel();
    const RowPairKernel kernel = kernelFor(path);
    const std::size_t w = static_cast<std::size_t>(width);
    std::uint8_t* chroma = destination + w * static_cast<std::size_t>(height);
    for (std::int32_t k = 0; k < height / 2; ++k) {
        const FrameRowPair rowPair = rows.rowPair(2 * k);
        const RowPair pair{rowPair.top, rowPair.bottom,
                           destination + static_cast<std::size_t>(2 * k) * w,
                           destination + static_cast<std::size_t>(2 * k + 1) * w,
                           chroma + static_cast<std::size_t>(k) * w};
        if (rowPair.layout == PixelLayout::Bgrx32) {
            toNv12BgrxRowPair(path, pair.top, pair.bottom, pair.lumaTop, pair.lumaBottom,
                              pair.chroma, width);
            continue;
        }
        toNv12RowPairScalar(pair.top, pair.bottom, pair.lumaTop, pair.lumaBottom, pair.chroma,
                            kernel(pair, width), width);
    }
}

}  // namespace

void toNv12(const FrameBuffer& frame, std::uint8_t* destination) {
    if (frame.rows && frame.width % 2 == 0 && frame.height % 2 == 0) {
        composedToNv12(*frame.rows, destination, frame.width, frame.height);
        return;
    }
    const FrameBuffer whole = wholeFrame(frame);
    if (whole.layout == PixelLayout::Bgrx32) {
        toNv12BgrxWithPath(bestCpuLevel(), whole.bits, whole.stride, destination, whole.width,
                           whole.height);
        return;
    }
    toNv12WithPath(bestCpuLevel(), whole.bits, whole.stride, destination, whole.width,
                   whole.height);
}

}  // namespace zelk
