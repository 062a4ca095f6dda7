/*
 * Puts 32-bit BGRX pictures into a 24-bit BGR frame, either one to one with clipping or scaled
 * into a placement. For scaling, the placement is checked first, then the tables for the two sizes
 * and the filter are built or reused, and one of two loops runs over them. The tables and the
 * row-sum buffer stay in the scaler between calls, so a run of equal-sized pictures pays for them
 * once, but two threads must not share one scaler at the same time. All arithmetic is in integers.
 */
#include "engine/frame_scale.h"

#include <algorithm>

namespace zelk {

namespace {

// Vertical weights sum to 256 so that a sum of source bytes fits 16 bits
// (255 × 256); horizontal weights sum to 2^15 so that the final sum of those
// fits 31 bits.
constexpr std::int32_t kRowUnit = 256;
constexpr std::int32_t kColumnUnit = 1 << 15;
// The shift takes out both units at once, 2^8 and 2^15, so it must change together with either of
// them.
constexpr int kFinalShift = 8 + 15;

}  // namespace

// The picture's top left corner goes to (x, y), which may lie outside the frame. Only the overlap
// is copied: x = -10 starts at source column 10, and with no overlap the ranges are empty and
// nothing is written.
void copyBgrx(const BgrxImage& source, const FrameBuffer& frame, std::int32_t x, std::int32_t y) {
    const std::int32_t left = std::max(0, -x);
    const std::int32_t top = std::max(0, -y);
    const std::int32_t right = std::min(source.width, frame.width - x);
    const std::int32_t bottom = std::min(source.height, frame.height - y);
    for (std::int32_t row = top; row < bottom; ++row) {
        const std::uint8_t* in = source.bits + static_cast<std::ptrdiff_t>(row) * source.stride;
        std::uint8_t* out = frame.row(y + row) + static_cast<std::ptrdiff_t>(x) * 3;
        for (std::int32_t column = left; column < right; ++column) {
            out[column * 3] = in[column * 4];
            out[column * 3 + 1] = in[column * 4 + 1];
            out[column * 3 + 2] = in[column * 4 + 2];
        }
    }
}

// Lists for each output pixel the source pixels under it, weighted by how much of it they cover.
// Shrinking 3 pixels to 2 with unit 256 gives the first output pixel source pixels 0 and 1 with
// weights 171 and 85, and the second one pixels 1 and 2 with 85 and 171.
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
        // The end is exclusive. Without the - 1, 3 pixels shrunk to 2 would give the last output
        // pixel source pixel 6 / 2 = 3, one past the picture.
        const auto last = static_cast<std::int32_t>((end - 1) / m);
        taps.first[i] = first;
        taps.count[i] = last - first + 1;
        // The weights of all output pixels share one array; this is where those of pixel i begin,
        // taken before they are added.
        taps.offset[i] = static_cast<std::int32_t>(taps.weight.size());
        std::int32_t total = 0;
        for (std::int32_t j = first; j <= last; ++j) {
            const std::int64_t overlap = std::min(end, (j + 1) * m) - std::max(begin, j * m);
            const auto weight = static_cast<std::int32_t>((overlap * unit + n / 2) / n);
            taps.weight.push_back(weight);
            total += weight;
        }
        // Rounding may leave the sum a little off one unit; the largest tap
        // takes the difference so that flat areas keep their exact value.
        const auto begins = taps.weight.begin() + taps.offset[i];
        // Seven equal taps of unit 256 round to 37 each, 259 in all, so the first of them drops to
        // 34.
        const auto largest = std::max_element(begins, taps.weight.end()) - taps.weight.begin();
        taps.weight[largest] += unit - total;
    }
    return taps;
}

// Takes the source pixel under the centre of each output pixel: 4 pixels shrunk to 2 give 1 and 3,
// and 2 enlarged to 4 give 0, 0, 1, 1.
std::vector<std::int32_t> BgrxScaler::nearestMap(std::int32_t sourceSize, std::int32_t outputSize) {
    std::vector<std::int32_t> map(outputSize);
    for (std::int32_t i = 0; i < outputSize; ++i) {
        const std::int64_t centre =
            (2 * static_cast<std::int64_t>(i) + 1) * sourceSize / (2 * static_cast<std::int64_t>(outputSize));
        map[i] = static_cast<std::int32_t>(std::min<std::int64_t>(centre, sourceSize - 1));
    }
    return map;
}

void BgrxScaler::prepare(std::int32_t sourceWidth, std::int32_t sourceHeight,
                         const Placement& dest, ScaleFilter filter) {
    // The position of the placement is not compared, since the tables don't depend on it: a
    // picture that only moves keeps them.
    if (prepared_ && sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ &&
        dest.width == destWidth_ && dest.height == destHeight_ && filter == filter_) {
        return;
    }
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    destWidth_ = dest.width;
    destHeight_ = dest.height;
    filter_ = filter;
    // Only the chosen filter's tables are built. The other's may be left from older sizes, which
    // is harmless because a change of filter comes through here again.
    if (filter == ScaleFilter::Smooth) {
        columns_ = areaTaps(sourceWidth, dest.width, kColumnUnit);
        rows_ = areaTaps(sourceHeight, dest.height, kRowUnit);
        rowSums_.assign(static_cast<std::size_t>(sourceWidth) * 4, 0);
    } else {
        nearestColumns_ = nearestMap(sourceWidth, dest.width);
        nearestRows_ = nearestMap(sourceHeight, dest.height);
    }
    prepared_ = true;
}

void BgrxScaler::scale(const BgrxImage& source, const FrameBuffer& frame, const Placement& dest,
                       ScaleFilter filter) {
    // Unlike copyBgrx, nothing is clipped: a placement that sticks out leaves the frame untouched.
    // The size checks also keep zero out of the divisions in the tables.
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

// Rows are summed first and columns second. The row sums keep their full precision, so each output
// byte is rounded only once, at the end.
void BgrxScaler::scaleArea(const BgrxImage& source, const FrameBuffer& frame,
                           const Placement& dest) {
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    std::uint16_t* sums = rowSums_.data();
    for (std::int32_t y = 0; y < dest.height; ++y) {
        // Vertical pass: the weighted sum of the source rows under output row y.
        const std::int32_t first = rows_.first[y];
        const std::int32_t* weights = rows_.weight.data() + rows_.offset[y];
        for (std::int32_t k = 0; k < rows_.count[y]; ++k) {
            const std::uint8_t* in =
                source.bits + static_cast<std::ptrdiff_t>(first + k) * source.stride;
            const auto weight = static_cast<std::uint16_t>(weights[k]);
            // The first row overwrites what the previous output row left in the buffer, which
            // therefore needs no clearing.
            if (k == 0) {
                for (std::size_t b = 0; b < rowBytes; ++b) {
                    sums[b] = static_cast<std::uint16_t>(in[b] * weight);
                }
            } else {
                for (std::size_t b = 0; b < rowBytes; ++b) {
                    sums[b] = static_cast<std::uint16_t>(sums[b] + in[b] * weight);
                }
            }
        }
        // Horizontal pass over the row sums.
        std::uint8_t* out = frame.row(dest.y + y) + static_cast<std::ptrdiff_t>(dest.x) * 3;
        for (std::int32_t x = 0; x < dest.width; ++x) {
            const std::uint16_t* column = sums + static_cast<std::ptrdiff_t>(columns_.first[x]) * 4;
            const std::int32_t* taps = columns_.weight.data() + columns_.offset[x];
            // Starting from half a unit makes the shift round to nearest. A flat area of 255 sums
            // to 255 × 2^23 plus this half and comes out as 255 again.
            std::uint32_t blue = 1u << (kFinalShift - 1);
            std::uint32_t green = blue;
            std::uint32_t red = blue;
            for (std::int32_t k = 0; k < columns_.count[x]; ++k) {
                const auto weight = static_cast<std::uint32_t>(taps[k]);
                blue += column[k * 4] * weight;
                green += column[k * 4 + 1] * weight;
                red += column[k * 4 + 2] * weight;
            }
            out[x * 3] = static_cast<std::uint8_t>(blue >> kFinalShift);
            out[x * 3 + 1] = static_cast<std::uint8_t>(green >> kFinalShift);
            out[x * 3 + 2] = static_cast<std::uint8_t>(red >> kFinalShift);
        }
    }
}

// Pixels are copied unmixed, so the output has no colour that the source lacks.
void BgrxScaler::scaleNearest(const BgrxImage& source, const FrameBuffer& frame,
                              const Placement& dest) {
    for (std::int32_t y = 0; y < dest.height; ++y) {
        const std::uint8_t* in =
            source.bits + static_cast<std::ptrdiff_t>(nearestRows_[y]) * source.stride;
        std::uint8_t* out = frame.row(dest.y + y) + static_cast<std::ptrdiff_t>(dest.x) * 3;
        for (std::int32_t x = 0; x < dest.width; ++x) {
            const std::uint8_t* pixel = in + static_cast<std::ptrdiff_t>(nearestColumns_[x]) * 4;
            out[x * 3] = pixel[0];
            out[x * 3 + 1] = pixel[1];
            out[x * 3 + 2] = pixel[2];
        }
    }
}

}  // namespace zelk
