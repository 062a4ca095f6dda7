// Scaling and copying of 32-bit screen pictures into the 24-bit frame.
//
// The smooth filter is separable. Per output row, the source rows it covers
// are summed with 7-bit weights (sum 128) into 16-bit values: at most
// 255 × 128 = 32 640, so they also fit signed 16 bits, which pmaddwd needs.
// Per output pixel, up to four of those column sums are then combined with
// 14-bit weights (sum 16 384) into 32 bits: at most 32 640 × 16 384, far from
// overflowing. Ratios up to 3:1 (every case of a recording) never cover more
// than four source columns; larger ones take a plain loop.
#include "engine/capture/frame_scale.h"

#include <algorithm>
#include <cstring>

#include "base/cpu_level.h"
#include "base/prefetch.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ZELK_SCALE_X86 1
#endif

namespace zelk {

namespace {

constexpr std::int32_t kVectorTaps = 4;
// How many output rows ahead the source rows are prefetched.
constexpr std::int32_t kPrefetchRows = 2;

void storePixel(std::uint8_t* out, std::uint32_t bgrx) {
    out[0] = static_cast<std::uint8_t>(bgrx);
    out[1] = static_cast<std::uint8_t>(bgrx >> 8);
    out[2] = static_cast<std::uint8_t>(bgrx >> 16);
}

std::uint32_t loadPixel(const std::uint8_t* in) {
    std::uint32_t value;
    std::memcpy(&value, in, 4);
    return value;
}

// Four pixels into 12 bytes with shifts: the fourth byte of each is dropped.
void copyRowWords(const std::uint8_t* in, std::uint8_t* out, std::int32_t count) {
    std::int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const std::uint32_t p0 = loadPixel(in + x * 4);
        const std::uint32_t p1 = loadPixel(in + x * 4 + 4);
        const std::uint32_t p2 = loadPixel(in + x * 4 + 8);
        const std::uint32_t p3 = loadPixel(in + x * 4 + 12);
        const std::uint32_t words[3] = {(p0 & 0xFFFFFF) | (p1 << 24),
                                        ((p1 >> 8) & 0xFFFF) | (p2 << 16),
                                        ((p2 >> 16) & 0xFF) | (p3 << 8)};
        std::memcpy(out + x * 3, words, 12);
    }
    for (; x < count; ++x) {
        storePixel(out + x * 3, loadPixel(in + x * 4));
    }
}

#ifdef ZELK_SCALE_X86

__attribute__((target("ssse3"))) void copyRowSsse3(const std::uint8_t* in, std::uint8_t* out,
                                                   std::int32_t count) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int32_t x = 0;
    // Each step stores 16 bytes of which 12 count; the two pixels kept back
    // keep the extra 4 inside the row.
    for (; x + 6 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 3), _mm_shuffle_epi8(pixels, pack));
    }
    copyRowWords(in + x * 4, out + x * 3, count - x);
}

#endif

void copyRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t count) {
#ifdef ZELK_SCALE_X86
    if (cpuRuns(CpuLevel::Ssse3)) {
        copyRowSsse3(in, out, count);
        return;
    }
#endif
    copyRowWords(in, out, count);
}

// The screen's image comes fresh from the capture, not from the cache: the
// rows two output rows further down are asked for while these are summed,
// one 64-byte line per four 16-byte steps, so that reading them overlaps the
// arithmetic. ahead 0: nothing to ask for.
inline void prefetchLine(const std::uint8_t* at, std::ptrdiff_t ahead) {
    if (ahead != 0 && (reinterpret_cast<std::uintptr_t>(at) & 63) < 16) {
        prefetchForRead(at + ahead);
    }
}

#ifdef ZELK_SCALE_X86
// Sixteen sums (low: the first eight) stored, or added to those there.
inline void storeSums(std::uint16_t* sums, __m128i low, __m128i high, bool first) {
    auto* target = reinterpret_cast<__m128i*>(sums);
    if (!first) {
        low = _mm_add_epi16(low, _mm_loadu_si128(target));
        high = _mm_add_epi16(high, _mm_loadu_si128(target + 1));
    }
    _mm_storeu_si128(target, low);
    _mm_storeu_si128(target + 1, high);
}
#endif

// sums[b] (+)= in[b] × weight over one source row of BGRX bytes.
void accumulateRow(const std::uint8_t* in, std::uint16_t* sums, std::size_t bytes,
                   std::uint16_t weight, bool first, std::ptrdiff_t ahead) {
    std::size_t b = 0;
#ifdef ZELK_SCALE_X86
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<short>(weight));
    for (; b + 16 <= bytes; b += 16) {
        prefetchLine(in + b, ahead);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b));
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), factor);
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), factor);
        storeSums(sums + b, low, high, first);
    }
#endif
    for (; b < bytes; ++b) {
        const auto product = static_cast<std::uint16_t>(in[b] * weight);
        sums[b] = first ? product : static_cast<std::uint16_t>(sums[b] + product);
    }
}

#ifdef ZELK_SCALE_X86
// The bytes of both rows interleaved, weighted and added in one pmaddubsw:
// each weight must fit a signed byte (below 128), and a · w0 + c · w1 stays
// at most 255 × 128, so nothing saturates. Returns how many bytes it did.
__attribute__((target("ssse3"))) std::size_t accumulateTwoRowsSsse3(
    const std::uint8_t* in0, const std::uint8_t* in1, std::uint16_t* sums, std::size_t bytes,
    std::uint16_t weight0, std::uint16_t weight1, bool first, std::ptrdiff_t ahead) {
    const __m128i weights = _mm_set1_epi16(static_cast<short>(weight0 | (weight1 << 8)));
    std::size_t b = 0;
    for (; b + 16 <= bytes; b += 16) {
        prefetchLine(in0 + b, ahead);
        prefetchLine(in1 + b, ahead);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + b));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + b));
        const __m128i low = _mm_maddubs_epi16(_mm_unpacklo_epi8(a, c), weights);
        const __m128i high = _mm_maddubs_epi16(_mm_unpackhi_epi8(a, c), weights);
        storeSums(sums + b, low, high, first);
    }
    return b;
}
#endif

// Two source rows at once: one pass over the sums instead of two.
void accumulateTwoRows(const std::uint8_t* in0, const std::uint8_t* in1, std::uint16_t* sums,
                       std::size_t bytes, std::uint16_t weight0, std::uint16_t weight1, bool first,
                       std::ptrdiff_t ahead) {
    std::size_t b = 0;
#ifdef ZELK_SCALE_X86
    if (weight0 < 128 && weight1 < 128 && cpuRuns(CpuLevel::Ssse3)) {
        b = accumulateTwoRowsSsse3(in0, in1, sums, bytes, weight0, weight1, first, ahead);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor0 = _mm_set1_epi16(static_cast<short>(weight0));
    const __m128i factor1 = _mm_set1_epi16(static_cast<short>(weight1));
    for (; b + 16 <= bytes; b += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + b));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + b));
        const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), factor0),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), factor1));
        const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), factor0),
                                           _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), factor1));
        storeSums(sums + b, low, high, first);
    }
#endif
    for (; b < bytes; ++b) {
        const auto product = static_cast<std::uint16_t>(in0[b] * weight0 + in1[b] * weight1);
        sums[b] = first ? product : static_cast<std::uint16_t>(sums[b] + product);
    }
}

}  // namespace

void copyBgrx(const BgrxImage& source, const FrameBuffer& frame, std::int32_t x, std::int32_t y) {
    const std::int32_t left = std::max(0, -x);
    const std::int32_t top = std::max(0, -y);
    const std::int32_t right = std::min(source.width, frame.width - x);
    const std::int32_t bottom = std::min(source.height, frame.height - y);
    if (left >= right) {
        return;
    }
    for (std::int32_t row = top; row < bottom; ++row) {
        const std::uint8_t* in = source.bits + static_cast<std::ptrdiff_t>(row) * source.stride;
        std::uint8_t* out = frame.row(y + row) + static_cast<std::ptrdiff_t>(x) * 3;
        copyRow(in + left * 4, out + left * 3, right - left);
    }
}

BgrxScaler::Taps BgrxScaler::areaTaps(std::int32_t sourceSize, std::int32_t outputSize,
                                      std::int32_t unit) {
    // Output pixel i covers [i × n, (i + 1) × n) and source pixel j covers
    // [j × m, (j + 1) × m), both in units of 1 / m source pixels.
    const std::int64_t n = sourceSize;
    const std::int64_t m = outputSize;
    Taps taps;
    taps.first.resize(outputSize);
    taps.count.resize(outputSize);
    taps.offset.resize(outputSize);
    for (std::int32_t i = 0; i < outputSize; ++i) {
        const std::int64_t begin = i * n;
        const std::int64_t end = (i + 1) * n;
        const auto first = static_cast<std::int32_t>(begin / m);
        const auto last = static_cast<std::int32_t>((end - 1) / m);
        taps.first[i] = first;
        taps.count[i] = last - first + 1;
        taps.offset[i] = static_cast<std::int32_t>(taps.weight.size());
        // Weights rounded from the running total of the coverage: they sum to
        // exactly one unit, so flat areas keep their exact value.
        std::int64_t covered = 0;
        std::int64_t given = 0;
        for (std::int32_t j = first; j <= last; ++j) {
            covered += std::min(end, (j + 1) * m) - std::max(begin, j * m);
            const std::int64_t upTo = (covered * unit + n / 2) / n;
            taps.weight.push_back(static_cast<std::int32_t>(upTo - given));
            given = upTo;
        }
    }
    return taps;
}

std::vector<std::int32_t> BgrxScaler::nearestMap(std::int32_t sourceSize, std::int32_t outputSize) {
    std::vector<std::int32_t> map(outputSize);
    for (std::int32_t i = 0; i < outputSize; ++i) {
        const std::int64_t centre = (2 * static_cast<std::int64_t>(i) + 1) * sourceSize /
                                    (2 * static_cast<std::int64_t>(outputSize));
        map[i] = static_cast<std::int32_t>(std::min<std::int64_t>(centre, sourceSize - 1));
    }
    return map;
}

BgrxScaler::BgrxScaler(std::optional<ScalePath> ratioPath) : ratioPath_(ratioPath) {}

namespace {

// Whether every output index covers two source indices, the first at
// firstOf(i) and weighted weightOf(i), the second weighted the rest of the
// unit.
template <typename First, typename Weight>
bool twoTapsEach(const std::vector<std::int32_t>& first, const std::vector<std::int32_t>& count,
                 const std::vector<std::int32_t>& offset, const std::vector<std::int32_t>& weight,
                 std::int32_t unit, First firstOf, Weight weightOf) {
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::int32_t w = weightOf(static_cast<std::int32_t>(i));
        if (count[i] != 2 || first[i] != firstOf(static_cast<std::int32_t>(i)) ||
            weight[offset[i]] != w || weight[offset[i] + 1] != unit - w) {
            return false;
        }
    }
    return true;
}

}  // namespace

void BgrxScaler::findRatio() {
    ratio_ = ScaleRatio::General;
    if (!ratioPath_ || columns_.first.empty() || rows_.first.empty()) {
        return;
    }
    // Rows: two each, weights that pmaddubsw takes (below 128); 2:1 needs
    // them equal.
    bool twoRows = true;
    bool evenRows = true;
    for (std::size_t y = 0; y < rows_.first.size() && twoRows; ++y) {
        const std::int32_t* w = rows_.weight.data() + rows_.offset[y];
        twoRows = rows_.count[y] == 2 && w[0] < 128 && w[1] < 128;
        evenRows = evenRows && w[0] == kRowUnit / 2;
    }
    if (!twoRows) {
        return;
    }
    const Taps& c = columns_;
    const std::int32_t nearWeight = c.count[0] == 2 ? c.weight[0] : 0;
    if (2 * sourceWidth_ == 3 * destWidth_ &&
        twoTapsEach(
            c.first, c.count, c.offset, c.weight, kColumnUnit,
            [](std::int32_t x) { return 3 * (x / 2) + x % 2; },
            [&](std::int32_t x) { return x % 2 == 0 ? nearWeight : kColumnUnit - nearWeight; })) {
        ratio_ = ScaleRatio::ThreeToTwo;
        nearColumn_ = static_cast<std::uint16_t>(nearWeight);
        farColumn_ = static_cast<std::uint16_t>(kColumnUnit - nearWeight);
    } else if (evenRows && sourceWidth_ == 2 * destWidth_ &&
               twoTapsEach(
                   c.first, c.count, c.offset, c.weight, kColumnUnit,
                   [](std::int32_t x) { return 2 * x; },
                   [](std::int32_t) { return kColumnUnit / 2; })) {
        ratio_ = ScaleRatio::TwoToOne;
    }
}

void BgrxScaler::prepare(std::int32_t sourceWidth, std::int32_t sourceHeight, const Placement& dest,
                         ScaleFilter filter) {
    if (prepared_ && sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ &&
        dest.width == destWidth_ && dest.height == destHeight_ && filter == filter_) {
        return;
    }
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    destWidth_ = dest.width;
    destHeight_ = dest.height;
    filter_ = filter;
    if (filter == ScaleFilter::Smooth) {
        columns_ = areaTaps(sourceWidth, dest.width, kColumnUnit);
        rows_ = areaTaps(sourceHeight, dest.height, kRowUnit);
        const std::int32_t widest = *std::max_element(columns_.count.begin(), columns_.count.end());
        vectorTaps_ = widest <= 2 ? 2 : widest <= kVectorTaps ? kVectorTaps : 0;
        // Four weights per output pixel as two pairs of 16-bit values, the
        // taps past the last one weighted 0.
        pairWeights_.assign(static_cast<std::size_t>(dest.width) * 2, 0);
        for (std::int32_t x = 0; x < dest.width && vectorTaps_ > 0; ++x) {
            std::int32_t w[kVectorTaps] = {0, 0, 0, 0};
            for (std::int32_t k = 0; k < columns_.count[x]; ++k) {
                w[k] = columns_.weight[columns_.offset[x] + k];
            }
            pairWeights_[x * 2] =
                static_cast<std::uint32_t>(w[0]) | (static_cast<std::uint32_t>(w[1]) << 16);
            pairWeights_[x * 2 + 1] =
                static_cast<std::uint32_t>(w[2]) | (static_cast<std::uint32_t>(w[3]) << 16);
        }
        wideWeights_.assign(pairWeights_.size() * 4, 0);
        for (std::size_t pair = 0; pair < pairWeights_.size(); ++pair) {
            std::fill_n(wideWeights_.begin() + static_cast<std::ptrdiff_t>(pair) * 4, 4,
                        pairWeights_[pair]);
        }
        // Per step of 8 pixels and i of 0 … 3: both pairs of pixel x + i
        // (low lane) and x + 4 + i (high lane), each pair over 4 columns.
        laneWeights_.assign(static_cast<std::size_t>(dest.width / 8) * 64, 0);
        for (std::int32_t step = 0; step < dest.width / 8 && vectorTaps_ > 0; ++step) {
            for (std::int32_t i = 0; i < 4; ++i) {
                for (std::int32_t pair = 0; pair < 2; ++pair) {
                    auto target = laneWeights_.begin() + (step * 4 + i) * 16 + pair * 8;
                    std::fill_n(target, 4, pairWeights_[(step * 8 + i) * 2 + pair]);
                    std::fill_n(target + 4, 4, pairWeights_[(step * 8 + 4 + i) * 2 + pair]);
                }
            }
        }
        // Room for the four columns read from the last output pixel's first
        // one, all zero.
        rowSums_.assign((static_cast<std::size_t>(sourceWidth) + kVectorTaps) * 4, 0);
        findRatio();
    } else {
        ratio_ = ScaleRatio::General;
        nearestColumns_ = nearestMap(sourceWidth, dest.width);
        nearestRows_ = nearestMap(sourceHeight, dest.height);
    }
    prepared_ = true;
}

void BgrxScaler::scale(const BgrxImage& source, const FrameBuffer& frame, const Placement& dest,
                       ScaleFilter filter) {
    if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0 ||
        dest.x < 0 || dest.y < 0 || dest.x + dest.width > frame.width ||
        dest.y + dest.height > frame.height) {
        return;
    }
    prepare(source.width, source.height, dest, filter);
    if (filter == ScaleFilter::Smooth) {
        scaleArea(source, frame, dest);
    } else {
        scaleNearest(source, frame, dest);
    }
}

#ifdef ZELK_SCALE_X86
namespace {

// Column sums (B0 G0 R0 X0 B1 G1 R1 X1) of two taps → (B0 B1 G0 G1 …), the
// pairs pmaddwd weights.
__attribute__((target("ssse3"))) inline __m128i tapPairs(const std::uint16_t* column) {
    const __m128i order = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column)), order);
}

// One output pixel's B, G, R, X in 32 bits, rounded and shifted.
template <bool kFourTaps>
__attribute__((target("ssse3"))) inline __m128i pixelTotal(const std::uint16_t* column,
                                                           const std::uint32_t* weights) {
    const auto* wide = reinterpret_cast<const __m128i*>(weights);
    __m128i total = _mm_madd_epi16(tapPairs(column), _mm_loadu_si128(wide));
    if constexpr (kFourTaps) {
        total =
            _mm_add_epi32(total, _mm_madd_epi16(tapPairs(column + 8), _mm_loadu_si128(wide + 1)));
    }
    return _mm_srli_epi32(_mm_add_epi32(total, _mm_set1_epi32(1 << (kFinalShift - 1))),
                          kFinalShift);
}

template <bool kFourTaps, bool kBgrx>
__attribute__((target("ssse3"))) std::int32_t columnsFourSsse3(const std::uint16_t* sums,
                                                               std::uint8_t* out,
                                                               std::int32_t width,
                                                               const std::int32_t* first,
                                                               const std::uint32_t* weights) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int32_t x = 0;
    // A 24-bit step stores 16 bytes of which 12 count; the two pixels kept
    // back keep the extra 4 inside the row.
    const std::int32_t keep = kBgrx ? 0 : 2;
    for (; x + 4 + keep <= width; x += 4) {
        const __m128i p0 = pixelTotal<kFourTaps>(sums + first[x] * 4, weights + x * 8);
        const __m128i p1 = pixelTotal<kFourTaps>(sums + first[x + 1] * 4, weights + x * 8 + 8);
        const __m128i p2 = pixelTotal<kFourTaps>(sums + first[x + 2] * 4, weights + x * 8 + 16);
        const __m128i p3 = pixelTotal<kFourTaps>(sums + first[x + 3] * 4, weights + x * 8 + 24);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        if constexpr (kBgrx) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), bytes);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 3),
                             _mm_shuffle_epi8(bytes, drop));
        }
    }
    return x;
}

// The four-pixel step on both lanes of AVX2: lane 0 takes output pixels
// x … x + 3 and lane 1 pixels x + 4 … x + 7, so that each lane ends as 12
// bytes in order. laneWeights holds, per step and per i of 0 … 3, the weight
// pairs of pixels x + i and x + 4 + i spread over the two lanes (the first
// pair, then the second one).
// tapPairs of two output pixels, one in each lane.
__attribute__((target("avx2"))) inline __m256i tapPairsInLanes(const std::uint16_t* low,
                                                               const std::uint16_t* high) {
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i columns = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    return _mm256_shuffle_epi8(columns, order);
}

template <bool kFourTaps>
__attribute__((target("avx2"))) inline __m256i lanePixels(const std::uint16_t* low,
                                                          const std::uint16_t* high,
                                                          const std::uint32_t* weights) {
    const auto* wide = reinterpret_cast<const __m256i*>(weights);
    __m256i total = _mm256_madd_epi16(tapPairsInLanes(low, high), _mm256_loadu_si256(wide));
    if constexpr (kFourTaps) {
        total = _mm256_add_epi32(total, _mm256_madd_epi16(tapPairsInLanes(low + 8, high + 8),
                                                          _mm256_loadu_si256(wide + 1)));
    }
    return _mm256_srli_epi32(_mm256_add_epi32(total, _mm256_set1_epi32(1 << (kFinalShift - 1))),
                             kFinalShift);
}

template <bool kFourTaps, bool kBgrx>
__attribute__((target("avx2"))) std::int32_t columnsEightAvx2(const std::uint16_t* sums,
                                                              std::uint8_t* out, std::int32_t width,
                                                              const std::int32_t* first,
                                                              const std::uint32_t* laneWeights) {
    const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::int32_t x = 0;
    // The high lane's 24-bit store reaches 4 bytes past the step: two pixels
    // are kept back for it.
    const std::int32_t keep = kBgrx ? 0 : 2;
    for (; x + 8 + keep <= width; x += 8) {
        const std::uint32_t* weights = laneWeights + static_cast<std::ptrdiff_t>(x / 8) * 64;
        __m256i p[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = lanePixels<kFourTaps>(sums + first[x + i] * 4, sums + first[x + 4 + i] * 4,
                                         weights + i * 16);
        }
        const __m256i pixels =
            _mm256_packus_epi16(_mm256_packs_epi32(p[0], p[1]), _mm256_packs_epi32(p[2], p[3]));
        if constexpr (kBgrx) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), pixels);
        } else {
            const __m256i bytes = _mm256_shuffle_epi8(pixels, drop);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 3),
                             _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 3 + 12),
                             _mm256_extracti128_si256(bytes, 1));
        }
    }
    return x;
}

template <bool kBgrx>
std::int32_t columnsFourOf(const std::uint16_t* sums, std::uint8_t* out, std::int32_t width,
                           bool fourTaps, const std::int32_t* first,
                           const std::uint32_t* laneWeights, const std::uint32_t* wideWeights) {
    std::int32_t x = 0;
    if (cpuRuns(CpuLevel::Avx2)) {
        x = fourTaps ? columnsEightAvx2<true, kBgrx>(sums, out, width, first, laneWeights)
                     : columnsEightAvx2<false, kBgrx>(sums, out, width, first, laneWeights);
    }
    const std::uint32_t* weights = wideWeights + static_cast<std::ptrdiff_t>(x) * 8;
    std::uint8_t* rest = out + static_cast<std::ptrdiff_t>(x) * (kBgrx ? 4 : 3);
    return x + (fourTaps
                    ? columnsFourSsse3<true, kBgrx>(sums, rest, width - x, first + x, weights)
                    : columnsFourSsse3<false, kBgrx>(sums, rest, width - x, first + x, weights));
}

}  // namespace

std::int32_t BgrxScaler::columnsFour(const std::uint16_t* sums, std::uint8_t* out,
                                     std::int32_t width, bool bgrx) const {
    if (!cpuRuns(CpuLevel::Ssse3)) {
        return 0;
    }
    const bool fourTaps = vectorTaps_ > 2;
    return bgrx ? columnsFourOf<true>(sums, out, width, fourTaps, columns_.first.data(),
                                      laneWeights_.data(), wideWeights_.data())
                : columnsFourOf<false>(sums, out, width, fourTaps, columns_.first.data(),
                                       laneWeights_.data(), wideWeights_.data());
}

std::int32_t BgrxScaler::columnsVector(const std::uint16_t* sums, std::uint8_t* out,
                                       std::int32_t width, bool bgrx) const {
    const __m128i rounding = _mm_set1_epi32(1 << (kFinalShift - 1));
    const bool fourTaps = vectorTaps_ > 2;
    const std::int32_t pixelBytes = bgrx ? 4 : 3;
    // Each pixel here is stored with 4 bytes; in 24 bits the fourth one is
    // overwritten by the next pixel, and the last pixel is left to the plain
    // loop.
    std::int32_t x = columnsFour(sums, out, width, bgrx);
    for (; x + (bgrx ? 0 : 1) < width; ++x) {
        const auto* column = reinterpret_cast<const __m128i*>(
            sums + static_cast<std::ptrdiff_t>(columns_.first[x]) * 4);
        // (B0 B1 G0 G1 R0 R1 X0 X1) × (w0 w1 …): pmaddwd sums each channel
        // over two taps.
        const __m128i near = _mm_loadu_si128(column);
        __m128i total = _mm_madd_epi16(_mm_unpacklo_epi16(near, _mm_srli_si128(near, 8)),
                                       _mm_set1_epi32(static_cast<int>(pairWeights_[x * 2])));
        if (fourTaps) {
            const __m128i far = _mm_loadu_si128(column + 1);
            total = _mm_add_epi32(
                total, _mm_madd_epi16(_mm_unpacklo_epi16(far, _mm_srli_si128(far, 8)),
                                      _mm_set1_epi32(static_cast<int>(pairWeights_[x * 2 + 1]))));
        }
        total = _mm_srli_epi32(_mm_add_epi32(total, rounding), kFinalShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(total, total), total);
        const auto pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(out + x * pixelBytes, &pixel, 4);
    }
    return x;
}
#endif

void BgrxScaler::scaleRow(const BgrxImage& source, const Placement& dest, ScaleFilter filter,
                          std::int32_t y, std::uint8_t* out, PixelLayout layout) {
    if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0 || y < 0 ||
        y >= dest.height) {
        return;
    }
    prepare(source.width, source.height, dest, filter);
    if (filter == ScaleFilter::Smooth) {
        areaRow(source, y, out, layout);
    } else {
        nearestRow(source, y, out, layout);
    }
}

void BgrxScaler::scaleRowPair(const BgrxImage& source, const Placement& dest, ScaleFilter filter,
                              std::int32_t y, std::uint8_t* out0, std::uint8_t* out1,
                              PixelLayout layout) {
    if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0 || y < 0 ||
        y + 1 >= dest.height) {
        return;
    }
    prepare(source.width, source.height, dest, filter);
    if (filter == ScaleFilter::Smooth && ratio_ == ScaleRatio::ThreeToTwo &&
        rows_.first[y + 1] == rows_.first[y] + 1) {
        scaleRatioRowPair(*ratioPath_, ratioRow(source, y), ratioRow(source, y + 1), out0, out1,
                          destWidth_, layout);
        return;
    }
    scaleRow(source, dest, filter, y, out0, layout);
    scaleRow(source, dest, filter, y + 1, out1, layout);
}

void BgrxScaler::scaleArea(const BgrxImage& source, const FrameBuffer& frame,
                           const Placement& dest) {
    const auto out = [&](std::int32_t y) {
        return frame.row(dest.y + y) + static_cast<std::ptrdiff_t>(dest.x) * 3;
    };
    std::int32_t y = 0;
    for (; y + 1 < dest.height; y += 2) {
        scaleRowPair(source, dest, ScaleFilter::Smooth, y, out(y), out(y + 1), PixelLayout::Bgr24);
    }
    if (y < dest.height) {
        areaRow(source, y, out(y), PixelLayout::Bgr24);
    }
}

std::ptrdiff_t BgrxScaler::prefetchDistance(const BgrxImage& source, std::int32_t y) const {
    return y + kPrefetchRows < destHeight_
               ? static_cast<std::ptrdiff_t>(rows_.first[y + kPrefetchRows] - rows_.first[y]) *
                     source.stride
               : 0;
}

RatioRow BgrxScaler::ratioRow(const BgrxImage& source, std::int32_t y) const {
    const std::int32_t* weights = rows_.weight.data() + rows_.offset[y];
    RatioRow row;
    row.top = source.bits + static_cast<std::ptrdiff_t>(rows_.first[y]) * source.stride;
    row.bottom = row.top + source.stride;
    row.topWeight = static_cast<std::uint8_t>(weights[0]);
    row.bottomWeight = static_cast<std::uint8_t>(weights[1]);
    row.nearColumn = nearColumn_;
    row.farColumn = farColumn_;
    row.ahead = prefetchDistance(source, y);
    return row;
}

void BgrxScaler::areaRow(const BgrxImage& source, std::int32_t y, std::uint8_t* out,
                         PixelLayout layout) {
    if (ratio_ != ScaleRatio::General) {
        scaleRatioRow(*ratioPath_, ratio_, ratioRow(source, y), out, destWidth_, layout);
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    std::uint16_t* sums = rowSums_.data();
    const std::int32_t first = rows_.first[y];
    const std::int32_t* weights = rows_.weight.data() + rows_.offset[y];
    const std::int32_t count = rows_.count[y];
    const std::ptrdiff_t ahead = prefetchDistance(source, y);
    const bool bgrx = layout == PixelLayout::Bgrx32;
    const std::int32_t bytes = bgrx ? 4 : 3;
    std::int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const std::uint8_t* in =
            source.bits + static_cast<std::ptrdiff_t>(first + k) * source.stride;
        accumulateTwoRows(in, in + source.stride, sums, rowBytes,
                          static_cast<std::uint16_t>(weights[k]),
                          static_cast<std::uint16_t>(weights[k + 1]), k == 0, ahead);
    }
    if (k < count) {
        accumulateRow(source.bits + static_cast<std::ptrdiff_t>(first + k) * source.stride, sums,
                      rowBytes, static_cast<std::uint16_t>(weights[k]), k == 0, ahead);
    }
    std::int32_t x = 0;
#ifdef ZELK_SCALE_X86
    if (vectorTaps_ > 0) {
        x = columnsVector(sums, out, destWidth_, bgrx);
    }
#endif
    for (; x < destWidth_; ++x) {
        const std::uint16_t* column = sums + static_cast<std::ptrdiff_t>(columns_.first[x]) * 4;
        const std::int32_t* taps = columns_.weight.data() + columns_.offset[x];
        std::uint32_t blue = 1u << (kFinalShift - 1);
        std::uint32_t green = blue;
        std::uint32_t red = blue;
        for (std::int32_t k = 0; k < columns_.count[x]; ++k) {
            const auto weight = static_cast<std::uint32_t>(taps[k]);
            blue += column[k * 4] * weight;
            green += column[k * 4 + 1] * weight;
            red += column[k * 4 + 2] * weight;
        }
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(x) * bytes;
        target[0] = static_cast<std::uint8_t>(blue >> kFinalShift);
        target[1] = static_cast<std::uint8_t>(green >> kFinalShift);
        target[2] = static_cast<std::uint8_t>(red >> kFinalShift);
        if (bgrx) {
            target[3] = 0;
        }
    }
}

void BgrxScaler::scaleNearest(const BgrxImage& source, const FrameBuffer& frame,
                              const Placement& dest) {
    for (std::int32_t y = 0; y < dest.height; ++y) {
        nearestRow(source, y, frame.row(dest.y + y) + static_cast<std::ptrdiff_t>(dest.x) * 3,
                   PixelLayout::Bgr24);
    }
}

void BgrxScaler::nearestRow(const BgrxImage& source, std::int32_t y, std::uint8_t* out,
                            PixelLayout layout) const {
    const std::int32_t* columns = nearestColumns_.data();
    const std::uint8_t* in =
        source.bits + static_cast<std::ptrdiff_t>(nearestRows_[y]) * source.stride;
    std::int32_t x = 0;
    if (layout == PixelLayout::Bgrx32) {
        for (; x < destWidth_; ++x) {
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4,
                        in + static_cast<std::ptrdiff_t>(columns[x]) * 4, 4);
        }
        return;
    }
    // A 4-byte store per pixel; the next pixel overwrites the extra byte.
    for (; x + 1 < destWidth_; ++x) {
        const std::uint32_t pixel = loadPixel(in + static_cast<std::ptrdiff_t>(columns[x]) * 4);
        std::memcpy(out + x * 3, &pixel, 4);
    }
    storePixel(out + x * 3, loadPixel(in + static_cast<std::ptrdiff_t>(columns[x]) * 4));
}

}  // namespace zelk
