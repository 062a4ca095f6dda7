#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/frame_buffer.h"
#include "engine/capture/scale_ratios.h"
#include "engine/capture/screen_capture.h"

namespace zelk {

// A 32-bit picture as screens deliver it: blue, green, red and an unused byte
// per pixel, rows from top to bottom.
struct BgrxImage {
    const std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

// Copies the picture unscaled to (x, y) of the frame, dropping the fourth
// byte; clipped to the frame.
void copyBgrx(const BgrxImage& source, const FrameBuffer& frame, std::int32_t x, std::int32_t y);

// Scales whole pictures into an area of the frame. Smooth is an area average
// (each output pixel is the mean of the source area it covers, with partial
// pixels weighted by their coverage); Fast takes the source pixel under each
// output pixel's centre. The filter tables are kept while the sizes stay.
// Smooth scaling at 3:2 and 2:1 takes the dedicated passes of
// scale_ratios.h, with the same bytes.
class BgrxScaler {
public:
    // ratioPath: the instruction set of the dedicated passes; none: the
    // general pass for every ratio.
    explicit BgrxScaler(std::optional<ScalePath> ratioPath = bestCpuLevel());

    void scale(const BgrxImage& source, const FrameBuffer& frame, const Placement& dest,
               ScaleFilter filter);
    // Row y (0 … dest.height − 1) of the same picture into out: dest.width
    // pixels, 24-bit or 32-bit (whose fourth byte means nothing), nothing
    // written beyond them. The rows of a scale, one at a time, with the same
    // bytes.
    void scaleRow(const BgrxImage& source, const Placement& dest, ScaleFilter filter,
                  std::int32_t y, std::uint8_t* out, PixelLayout layout = PixelLayout::Bgr24);
    // Rows y and y + 1 (y + 1 < dest.height) into out0 and out1, as two
    // scaleRow calls give them; a 3:2 picture reads the source row they
    // share once.
    void scaleRowPair(const BgrxImage& source, const Placement& dest, ScaleFilter filter,
                      std::int32_t y, std::uint8_t* out0, std::uint8_t* out1, PixelLayout layout);
    // The dedicated pass smooth scaling takes for the sizes of the last
    // scale, if any.
    ScaleRatio ratio() const { return ratio_; }

private:
    struct Taps {
        std::vector<std::int32_t> first;   // first source index per output index
        std::vector<std::int32_t> count;   // number of source indices per output index
        std::vector<std::int32_t> offset;  // start of the output index's weights
        std::vector<std::int32_t> weight;  // weights, each output index summing to one unit
    };
    static Taps areaTaps(std::int32_t sourceSize, std::int32_t outputSize, std::int32_t unit);
    static std::vector<std::int32_t> nearestMap(std::int32_t sourceSize, std::int32_t outputSize);

    void prepare(std::int32_t sourceWidth, std::int32_t sourceHeight, const Placement& dest,
                 ScaleFilter filter);
    // Which dedicated pass the tables allow, and its column weights.
    void findRatio();
    void scaleArea(const BgrxImage& source, const FrameBuffer& frame, const Placement& dest);
    void scaleNearest(const BgrxImage& source, const FrameBuffer& frame, const Placement& dest);
    void areaRow(const BgrxImage& source, std::int32_t y, std::uint8_t* out, PixelLayout layout);
    RatioRow ratioRow(const BgrxImage& source, std::int32_t y) const;
    // From output row y's first source row to the one to prefetch; 0: none.
    std::ptrdiff_t prefetchDistance(const BgrxImage& source, std::int32_t y) const;
    void nearestRow(const BgrxImage& source, std::int32_t y, std::uint8_t* out,
                    PixelLayout layout) const;

    std::int32_t sourceWidth_ = 0;
    std::int32_t sourceHeight_ = 0;
    std::int32_t destWidth_ = 0;
    std::int32_t destHeight_ = 0;
    ScaleFilter filter_ = ScaleFilter::Smooth;
    bool prepared_ = false;
    Taps columns_;
    Taps rows_;
    std::vector<std::int32_t> nearestColumns_;
    std::vector<std::int32_t> nearestRows_;
    std::optional<ScalePath> ratioPath_;
    ScaleRatio ratio_ = ScaleRatio::General;
    std::uint16_t nearColumn_ = 0;
    std::uint16_t farColumn_ = 0;
    // Writes output pixels from the column sums with SSE2, as far as it can;
    // returns where the plain loop goes on.
    std::int32_t columnsVector(const std::uint16_t* sums, std::uint8_t* out, std::int32_t width,
                               bool bgrx) const;
    // The same eight pixels at a time with AVX2, then four at a time with
    // SSSE3, up to where columnsVector goes on.
    std::int32_t columnsFour(const std::uint16_t* sums, std::uint8_t* out, std::int32_t width,
                             bool bgrx) const;

    std::int32_t vectorTaps_ = 0;  // 2 or 4 columns per output pixel; 0: plain loop
    std::vector<std::uint32_t> pairWeights_;
    // pairWeights_ with each pair repeated over a 16-byte vector: the first
    // pair of output pixel x at [x × 8], its second pair at [x × 8 + 4].
    std::vector<std::uint32_t> wideWeights_;
    // The same for AVX2, which weighs pixels x + i and x + 4 + i together.
    std::vector<std::uint32_t> laneWeights_;
    std::vector<std::uint16_t> rowSums_;
};

}  // namespace zelk
