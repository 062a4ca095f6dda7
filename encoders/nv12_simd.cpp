// Vector forms of the BGR24 → NV12 conversion. Both give exactly the bytes of
// toNv12Reference:
//   luma: 66 R + 129 G + 25 B is split into two byte-pair products that
//     pmaddubsw can take without saturating, (25 B + 100 G) + (29 G + 66 R),
//     each at most 31 875; their sum plus 128 + 16 × 256 stays below 65 536,
//     so a 16-bit add and a logical shift by 8 are exact.
//   chroma: the block sums (at most 1 020) pair up as (ΣB, ΣR) and
//     (ΣG, 1028), and pmaddwd gives the 32-bit dot products; 1028 × 128 is
//     the 131 072 + 512 of the formula.
// Each vector step reads whole pixels only (48 bytes for 16 pixels), so no row
// is read past its last pixel; the columns left over go through the scalar
// formulas.
#include "encoders/nv12.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_NV12_X86 1
#endif

namespace zelk {

namespace {

struct RowPair {
    const std::uint8_t* top;
    const std::uint8_t* bottom;
    std::uint8_t* lumaTop;
    std::uint8_t* lumaBottom;
    std::uint8_t* chroma;
};

#ifdef ZELK_NV12_X86

// pshufb masks that gather one colour of 16 pixels (48 bytes in three 16-byte
// registers) into 16 bytes: mask [channel][register]. -128 clears the byte.
struct alignas(32) GatherMasks {
    std::int8_t bytes[3][3][32];
};

constexpr GatherMasks makeGatherMasks() {
    GatherMasks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int reg = 0; reg < 3; ++reg) {
            for (int i = 0; i < 32; ++i) {
                const int source = 3 * (i % 16) + channel - 16 * reg;
                masks.bytes[channel][reg][i] =
                    static_cast<std::int8_t>(source >= 0 && source < 16 ? source : -128);
            }
        }
    }
    return masks;
}

constexpr GatherMasks kGather = makeGatherMasks();

// ---------------------------------------------------------------- SSSE3 ---

struct Planes128 {
    __m128i b, g, r;
};

__attribute__((target("ssse3"))) inline __m128i gather128(const __m128i* in, int channel) {
    const auto* m = kGather.bytes[channel];
    __m128i out = _mm_shuffle_epi8(in[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
    out = _mm_or_si128(out,
                       _mm_shuffle_epi8(in[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1]))));
    return _mm_or_si128(
        out, _mm_shuffle_epi8(in[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

__attribute__((target("ssse3"))) inline Planes128 load16Pixels(const std::uint8_t* p) {
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    return {gather128(in, 0), gather128(in, 1), gather128(in, 2)};
}

__attribute__((target("ssse3"))) inline __m128i luma8(__m128i bg, __m128i gr) {
    const __m128i coefBg = _mm_set1_epi16(static_cast<short>(25 | (100 << 8)));
    const __m128i coefGr = _mm_set1_epi16(static_cast<short>(29 | (66 << 8)));
    const __m128i sum =
        _mm_add_epi16(_mm_maddubs_epi16(bg, coefBg), _mm_maddubs_epi16(gr, coefGr));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128 + 16 * 256)), 8);
}

__attribute__((target("ssse3"))) inline __m128i luma16(const Planes128& p) {
    const __m128i low = luma8(_mm_unpacklo_epi8(p.b, p.g), _mm_unpacklo_epi8(p.g, p.r));
    const __m128i high = luma8(_mm_unpackhi_epi8(p.b, p.g), _mm_unpackhi_epi8(p.g, p.r));
    return _mm_packus_epi16(low, high);
}

// U and V of four blocks as 32-bit lanes, from (ΣB, ΣR) and (ΣG, 1028) pairs.
__attribute__((target("ssse3"))) inline __m128i packChroma4(__m128i br, __m128i g, bool v) {
    const __m128i coefBr = v ? _mm_set1_epi32(static_cast<int>(0xFFEEu | (112u << 16)))  // -18, 112
                             : _mm_set1_epi32(static_cast<int>(112u | (0xFFDAu << 16)));  // 112, -38
    const __m128i coefG = v ? _mm_set1_epi32(static_cast<int>(0xFFA2u | (128u << 16)))   // -94, 128
                            : _mm_set1_epi32(static_cast<int>(0xFFB6u | (128u << 16)));  // -74, 128
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(br, coefBr), _mm_madd_epi16(g, coefG)),
                          10);
}

__attribute__((target("ssse3"))) inline __m128i chroma8(__m128i sumB, __m128i sumG, __m128i sumR) {
    const __m128i bias = _mm_set1_epi16(1028);
    const __m128i brLow = _mm_unpacklo_epi16(sumB, sumR);
    const __m128i brHigh = _mm_unpackhi_epi16(sumB, sumR);
    const __m128i gLow = _mm_unpacklo_epi16(sumG, bias);
    const __m128i gHigh = _mm_unpackhi_epi16(sumG, bias);
    const __m128i u =
        _mm_packs_epi32(packChroma4(brLow, gLow, false), packChroma4(brHigh, gHigh, false));
    const __m128i v =
        _mm_packs_epi32(packChroma4(brLow, gLow, true), packChroma4(brHigh, gHigh, true));
    return _mm_packus_epi16(_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v));
}

__attribute__((target("ssse3"))) std::int32_t rowPairSsse3(const RowPair& rows,
                                                            std::int32_t width) {
    const __m128i ones = _mm_set1_epi8(1);
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const Planes128 top = load16Pixels(rows.top + 3 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.lumaTop + x), luma16(top));
        const Planes128 bottom = load16Pixels(rows.bottom + 3 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.lumaBottom + x), luma16(bottom));
        const __m128i sumB =
            _mm_add_epi16(_mm_maddubs_epi16(top.b, ones), _mm_maddubs_epi16(bottom.b, ones));
        const __m128i sumG =
            _mm_add_epi16(_mm_maddubs_epi16(top.g, ones), _mm_maddubs_epi16(bottom.g, ones));
        const __m128i sumR =
            _mm_add_epi16(_mm_maddubs_epi16(top.r, ones), _mm_maddubs_epi16(bottom.r, ones));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.chroma + x), chroma8(sumB, sumG, sumR));
    }
    return x;
}

// ----------------------------------------------------------------- AVX2 ---
// The same steps on two 128-bit lanes: lane 0 holds pixels 0…15 and lane 1
// pixels 16…31 of a 32-pixel step, so the in-lane shuffles, unpacks and packs
// keep every result in order.

struct Planes256 {
    __m256i b, g, r;
};

__attribute__((target("avx2"))) inline __m256i gather256(const __m256i* in, int channel) {
    const auto* m = kGather.bytes[channel];
    __m256i out =
        _mm256_shuffle_epi8(in[0], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[0])));
    out = _mm256_or_si256(
        out, _mm256_shuffle_epi8(in[1], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[1]))));
    return _mm256_or_si256(
        out, _mm256_shuffle_epi8(in[2], _mm256_load_si256(reinterpret_cast<const __m256i*>(m[2]))));
}

__attribute__((target("avx2"))) inline __m256i loadLanes(const std::uint8_t* low,
                                                          const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline Planes256 load32Pixels(const std::uint8_t* p) {
    const __m256i in[3] = {loadLanes(p, p + 48), loadLanes(p + 16, p + 64),
                           loadLanes(p + 32, p + 80)};
    return {gather256(in, 0), gather256(in, 1), gather256(in, 2)};
}

__attribute__((target("avx2"))) inline __m256i luma16x2(__m256i bg, __m256i gr) {
    const __m256i coefBg = _mm256_set1_epi16(static_cast<short>(25 | (100 << 8)));
    const __m256i coefGr = _mm256_set1_epi16(static_cast<short>(29 | (66 << 8)));
    const __m256i sum =
        _mm256_add_epi16(_mm256_maddubs_epi16(bg, coefBg), _mm256_maddubs_epi16(gr, coefGr));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128 + 16 * 256)), 8);
}

__attribute__((target("avx2"))) inline __m256i luma32(const Planes256& p) {
    const __m256i low = luma16x2(_mm256_unpacklo_epi8(p.b, p.g), _mm256_unpacklo_epi8(p.g, p.r));
    const __m256i high = luma16x2(_mm256_unpackhi_epi8(p.b, p.g), _mm256_unpackhi_epi8(p.g, p.r));
    return _mm256_packus_epi16(low, high);
}

__attribute__((target("avx2"))) inline __m256i packChroma8(__m256i br, __m256i g, bool v) {
    const __m256i coefBr = v ? _mm256_set1_epi32(static_cast<int>(0xFFEEu | (112u << 16)))
                             : _mm256_set1_epi32(static_cast<int>(112u | (0xFFDAu << 16)));
    const __m256i coefG = v ? _mm256_set1_epi32(static_cast<int>(0xFFA2u | (128u << 16)))
                            : _mm256_set1_epi32(static_cast<int>(0xFFB6u | (128u << 16)));
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(br, coefBr), _mm256_madd_epi16(g, coefG)), 10);
}

__attribute__((target("avx2"))) inline __m256i chroma16(__m256i sumB, __m256i sumG,
                                                         __m256i sumR) {
    const __m256i bias = _mm256_set1_epi16(1028);
    const __m256i brLow = _mm256_unpacklo_epi16(sumB, sumR);
    const __m256i brHigh = _mm256_unpackhi_epi16(sumB, sumR);
    const __m256i gLow = _mm256_unpacklo_epi16(sumG, bias);
    const __m256i gHigh = _mm256_unpackhi_epi16(sumG, bias);
    const __m256i u =
        _mm256_packs_epi32(packChroma8(brLow, gLow, false), packChroma8(brHigh, gHigh, false));
    const __m256i v =
        _mm256_packs_epi32(packChroma8(brLow, gLow, true), packChroma8(brHigh, gHigh, true));
    return _mm256_packus_epi16(_mm256_unpacklo_epi16(u, v), _mm256_unpackhi_epi16(u, v));
}

__attribute__((target("avx2"))) std::int32_t rowPairAvx2(const RowPair& rows,
                                                          std::int32_t width) {
    const __m256i ones = _mm256_set1_epi8(1);
    std::int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const Planes256 top = load32Pixels(rows.top + 3 * x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.lumaTop + x), luma32(top));
        const Planes256 bottom = load32Pixels(rows.bottom + 3 * x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.lumaBottom + x), luma32(bottom));
        const __m256i sumB = _mm256_add_epi16(_mm256_maddubs_epi16(top.b, ones),
                                              _mm256_maddubs_epi16(bottom.b, ones));
        const __m256i sumG = _mm256_add_epi16(_mm256_maddubs_epi16(top.g, ones),
                                              _mm256_maddubs_epi16(bottom.g, ones));
        const __m256i sumR = _mm256_add_epi16(_mm256_maddubs_epi16(top.r, ones),
                                              _mm256_maddubs_epi16(bottom.r, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.chroma + x),
                            chroma16(sumB, sumG, sumR));
    }
    return x;
}

#endif  // ZELK_NV12_X86

using RowPairKernel = std::int32_t (*)(const RowPair&, std::int32_t);

std::int32_t rowPairNone(const RowPair&, std::int32_t) { return 0; }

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

Nv12Path bestPath() {
    static const Nv12Path best = nv12PathSupported(Nv12Path::Avx2)    ? Nv12Path::Avx2
                                 : nv12PathSupported(Nv12Path::Ssse3) ? Nv12Path::Ssse3
                                                                      : Nv12Path::Scalar;
    return best;
}

}  // namespace

bool nv12PathSupported(Nv12Path path) {
    switch (path) {
        case Nv12Path::Scalar:
            return true;
#ifdef ZELK_NV12_X86
        case Nv12Path::Ssse3:
            __builtin_cpu_init();
            return __builtin_cpu_supports("ssse3");
        case Nv12Path::Avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
        default:
            return false;
#endif
    }
    return false;
}

void toNv12WithPath(Nv12Path path, const std::uint8_t* pixels, std::int32_t stride,
                    std::uint8_t* destination, std::int32_t width, std::int32_t height) {
    const RowPairKernel kernel =
        nv12PathSupported(path) ? kernelFor(path) : kernelFor(Nv12Path::Scalar);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::int32_t evenWidth = width & ~1;
    std::uint8_t* chroma = destination + w * static_cast<std::size_t>(height);
    for (std::int32_t k = 0; k < height / 2; ++k) {
        const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(2 * k) * stride;
        RowPair rows{top, top + stride, destination + static_cast<std::size_t>(2 * k) * w,
                     destination + static_cast<std::size_t>(2 * k + 1) * w,
                     chroma + static_cast<std::size_t>(k) * w};
        const std::int32_t done = kernel(rows, evenWidth);
        toNv12RowPairScalar(rows.top, rows.bottom, rows.lumaTop, rows.lumaBottom, rows.chroma,
                            done, evenWidth);
    }
}

void toNv12(const FrameBuffer& frame, std::uint8_t* destination) {
    toNv12WithPath(bestPath(), frame.bits, frame.stride, destination, frame.width, frame.height);
}

}  // namespace zelk
