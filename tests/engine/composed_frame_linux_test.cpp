// The X11 capture's frame against the way frames were made before it: the
// captured 32-bit image scaled (or copied) into a 24-bit frame, the pointer
// blended and the mask blacked on it, then converted. Every output (NV12,
// the JPEG of the recordings and of the replay buffer, the pixels) must be
// byte for byte the same, for every scaling a preset asks for, with the
// pointer, the mask and the bars of a letterboxed monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/nv12.h"
#include "engine/capture/composed_frame.h"
#include "engine/capture/cursor_blend.h"
#include "engine/capture/frame_scale.h"
#include "engine/capture/letterbox.h"
#include "engine/capture/mask.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A screen-like 32-bit picture: flat areas, gradients, noise, and a random
// fourth byte that nothing may read.
Bytes screen(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Bytes bytes(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const bool noisy = (x / 64 + y / 48) % 3 == 0;
            p[0] = noisy ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(x);
            p[1] = noisy ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(y);
            p[2] = noisy ? static_cast<std::uint8_t>(random()) : 0xC8;
            p[3] = static_cast<std::uint8_t>(random());
        }
    }
    return bytes;
}

// A 24 × 32 pointer: opaque, half transparent and clear parts.
CursorImage pointer() {
    CursorImage image;
    image.width = 24;
    image.height = 32;
    image.hotspotX = 3;
    image.hotspotY = 2;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint32_t alpha = x < y ? 255u : x < y + 6 ? 128u : 0u;
            const std::uint32_t grey = alpha == 255 ? 250 : alpha / 2;
            image.pixels.push_back(alpha << 24 | grey << 16 | (grey / 2) << 8 | grey / 3);
        }
    }
    return image;
}

struct Case {
    const char* name;
    std::int32_t sourceWidth, sourceHeight;  // the monitor
    std::int32_t width, height;              // the frame
    ScaleFilter filter;
    bool cursor;
    bool mask;
    Placement cursorAt;  // frame coordinates
};

// How the frame was made before: everything drawn into a 24-bit frame that a
// monitor change had blacked.
FrameStorage madeTheOldWay(const Case& c, const Bytes& pixels, const Placement& dest,
                           const CursorImage& cursor) {
    FrameStorage storage(c.width, c.height);
    const FrameBuffer frame = storage.view();
    const BgrxImage image{pixels.data(), c.sourceWidth, c.sourceHeight, c.sourceWidth * 4};
    if (image.width == frame.width && image.height == frame.height) {
        copyBgrx(image, frame, 0, 0);
    } else if (dest.width == image.width && dest.height == image.height) {
        copyBgrx(image, frame, dest.x, dest.y);
    } else {
        BgrxScaler scaler;
        scaler.scale(image, frame, dest, c.filter);
    }
    if (c.cursor) {
        blendCursor(cursor, frame, c.cursorAt);
    }
    if (c.mask) {
        fillBlack(frame, maskArea(dest, c.sourceWidth, c.sourceHeight));
    }
    return storage;
}

Bytes nv12Of(const FrameBuffer& frame) {
    Bytes out(nv12FrameBytes(frame.width, frame.height));
    toNv12(frame, out.data());
    return out;
}

Bytes pixelsOf(const FrameBuffer& frame) {
    Bytes out;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            out.insert(out.end(), row + x * frame.bytesPerPixel(),
                       row + x * frame.bytesPerPixel() + 3);
        }
    }
    return out;
}

class ComposedFrameTest : public ::testing::TestWithParam<Case> {};

TEST_P(ComposedFrameTest, EveryOutputIsTheOldPathsByteForByte) {
    const Case& c = GetParam();
    Bytes pixels = screen(c.sourceWidth, c.sourceHeight, 17);
    const OutputSize size{c.width, c.height};
    const Placement dest = letterbox(c.sourceWidth, c.sourceHeight, size);
    const CursorImage cursor = pointer();
    FrameStorage old = madeTheOldWay(c, pixels, dest, cursor);
    const FrameBuffer expected = old.view();
    const Bytes expectedNv12 = nv12Of(expected);
    const Bytes expectedRecording = encodeJpeg(expected, kJpegQualityRecording);
    const Bytes expectedReplay = encodeJpeg(expected, kJpegQualityReplay);

    // Each consumer first in turn: the NV12 made two rows at a time, or
    // from the whole picture an encoder had made before it.
    for (const bool nv12First : {true, false}) {
        SCOPED_TRACE(nv12First ? "NV12 first" : "JPEG first");
        Bytes captured = pixels;  // the capture draws into its own image
        ComposedFrame composed(size);
        composed.fillBlack({0, 0, c.width, c.height});  // a monitor change
        composed.setPicture(
            BgrxImage{captured.data(), c.sourceWidth, c.sourceHeight, c.sourceWidth * 4}, dest,
            c.filter);
        if (c.cursor) {
            composed.drawCursor(cursor, c.cursorAt);
        }
        if (c.mask) {
            composed.fillBlack(maskArea(dest, c.sourceWidth, c.sourceHeight));
        }
        const FrameBuffer frame = composed.frame();
        EXPECT_EQ(composed.direct(), c.sourceWidth == c.width && c.sourceHeight == c.height);
        Bytes nv12;
        if (nv12First) {
            nv12 = nv12Of(frame);
        }
        EXPECT_EQ(encodeJpeg(frame, kJpegQualityRecording), expectedRecording);
        EXPECT_EQ(encodeJpeg(frame, kJpegQualityReplay), expectedReplay);
        if (!nv12First) {
            nv12 = nv12Of(frame);
        }
        EXPECT_EQ(nv12, expectedNv12);
        EXPECT_EQ(pixelsOf(wholeFrame(frame)), pixelsOf(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presets, ComposedFrameTest,
    ::testing::Values(
        // 1080p on a 1080p monitor: the screen's own image is the frame.
        Case{"Unscaled1080p",
             1920,
             1080,
             1920,
             1080,
             ScaleFilter::Smooth,
             true,
             true,
             {1700, 900, 24, 32}},
        Case{"Unscaled1080pPointerOffTheEdge",
             1920,
             1080,
             1920,
             1080,
             ScaleFilter::Smooth,
             true,
             false,
             {1910, -10, 24, 32}},
        // 720p of a 1080p monitor, smooth and (eco, replay eco) fast.
        Case{"Smooth1080pTo720p",
             1920,
             1080,
             1280,
             720,
             ScaleFilter::Smooth,
             true,
             true,
             {640, 360, 16, 21}},
        Case{"Fast1080pTo720p",
             1920,
             1080,
             1280,
             720,
             ScaleFilter::Fast,
             true,
             false,
             {0, 0, 16, 21}},
        Case{"Fast1080pTo540p", 1920, 1080, 960, 540, ScaleFilter::Fast, false, true, {}},
        // 1080p of a 1440p monitor, 720p of a 4K one (3:1, the widest taps).
        Case{"Smooth1440pTo1080p",
             2560,
             1440,
             1920,
             1080,
             ScaleFilter::Smooth,
             true,
             true,
             {1905, 1070, 18, 24}},
        // 720p of a 1440p monitor and 1080p of a 4K one (2:1).
        Case{"Smooth1440pTo720p",
             2560,
             1440,
             1280,
             720,
             ScaleFilter::Smooth,
             true,
             true,
             {1270, 2, 24, 32}},
        Case{"Smooth2160pTo1080p",
             3840,
             2160,
             1920,
             1080,
             ScaleFilter::Smooth,
             true,
             false,
             {0, 1060, 24, 32}},
        Case{"Smooth2160pTo720p",
             3840,
             2160,
             1280,
             720,
             ScaleFilter::Smooth,
             true,
             true,
             {100, 700, 8, 11}},
        // A 5:4 monitor at 720p, and after a change to it inside a 16:9
        // frame: bars left and right, the pointer reaching into one.
        Case{"Smooth1280x1024To900x720",
             1280,
             1024,
             900,
             720,
             ScaleFilter::Smooth,
             true,
             true,
             {880, 100, 17, 22}},
        Case{"LetterboxedScaled",
             1280,
             1024,
             1280,
             720,
             ScaleFilter::Smooth,
             true,
             true,
             {1080, 300, 17, 22}},
        // A smaller monitor of the same width: bars above and below, unscaled.
        Case{"LetterboxedUnscaled",
             1280,
             720,
             1280,
             1024,
             ScaleFilter::Smooth,
             true,
             true,
             {20, 140, 24, 32}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ComposedFrame, ThePointerLeavesNoTraceOnTheBars) {
    // A frame made on demand draws its bars anew for every capture: the
    // pointer over a bar in one capture is gone from the next. (Frames
    // scaled into one buffer kept it there until the next monitor change.)
    const Bytes pixels = screen(1280, 1024, 3);
    const OutputSize size{1280, 720};
    const Placement dest = letterbox(1280, 1024, size);
    ComposedFrame composed(size);
    const CursorImage cursor = pointer();
    composed.setPicture(BgrxImage{pixels.data(), 1280, 1024, 1280 * 4}, dest, ScaleFilter::Smooth);
    composed.drawCursor(cursor, {dest.x + dest.width - 8, 50, 24, 32});
    const std::uint8_t* bar = wholeFrame(composed.frame()).row(60) + (dest.x + dest.width + 6) * 3;
    EXPECT_NE(bar[0] | bar[1] | bar[2], 0);
    composed.setPicture(BgrxImage{pixels.data(), 1280, 1024, 1280 * 4}, dest, ScaleFilter::Smooth);
    bar = wholeFrame(composed.frame()).row(60) + (dest.x + dest.width + 6) * 3;
    EXPECT_EQ(bar[0] | bar[1] | bar[2], 0);
}

}  // namespace
}  // namespace zelk
