/*
 * Checks encodeJpeg from three sides: the marker structure of its output, the picture an
 * independent decoder gets back, and the way failures reach the caller. Pixels are compared with a
 * tolerance because JPEG is lossy, while two encodings of the same picture are compared byte for
 * byte. The fixture holds a CodecThreadScope, so the platform's codec can be used on the test's
 * thread.
 */
#include "encoders/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "tests/encoders/jpeg_decode.h"
#include "tests/encoders/jpeg_markers.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CodecThreadScope;
using test::decodeJpegForTest;
using test::parseJpeg;

struct Bgr {
    std::uint8_t b, g, r;
};

void setPixel(FrameBuffer frame, std::int32_t x, std::int32_t y, Bgr c) {
    std::uint8_t* p = frame.row(y) + 3 * x;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

::testing::AssertionResult near(const std::uint8_t* pixel, Bgr expected, int tolerance = 16) {
    // Each channel is judged separately, so with the default tolerance of 16 an expected 255
    // accepts 239 and up, and an expected 0 accepts up to 16.
    const int db = std::abs(pixel[0] - expected.b);
    const int dg = std::abs(pixel[1] - expected.g);
    const int dr = std::abs(pixel[2] - expected.r);
    if (db <= tolerance && dg <= tolerance && dr <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2])
           << "), expected about (" << int(expected.b) << ", " << int(expected.g) << ", "
           << int(expected.r) << ")";
}

class JpegEncoder : public ::testing::Test {
protected:
    CodecThreadScope thread;
};

TEST_F(JpegEncoder, EncodesAnUprightBaselineImage) {
    // Four quadrants of different colours: a picture stored bottom-up or
    // mirrored would swap them.
    const Bgr topLeft{0, 0, 255}, topRight{0, 255, 0}, bottomLeft{255, 0, 0},
        bottomRight{255, 255, 255};
    // The quadrants are 32 × 24 pixels each, with borders at column 32 and row 24.
    FrameStorage storage(64, 48);
    const FrameBuffer frame = storage.view();
    for (std::int32_t y = 0; y < 48; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            setPixel(frame, x, y,
                     y < 24 ? (x < 32 ? topLeft : topRight) : (x < 32 ? bottomLeft : bottomRight));
        }
    }
    const Bytes jpeg = encodeJpeg(frame, kJpegQualityRecording);

    const auto info = parseJpeg(jpeg);
    ASSERT_TRUE(info.error.empty()) << info.error;
    EXPECT_EQ(info.frameMarker, 0xC0) << "not a baseline JPEG";
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.components, 3);

    const auto image = decodeJpegForTest(jpeg);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    // The sampled points lie at least 16 pixels from the quadrant borders, so colours bleeding
    // across an edge do not disturb them.
    EXPECT_TRUE(near(image.at(8, 8), topLeft));
    EXPECT_TRUE(near(image.at(56, 8), topRight));
    EXPECT_TRUE(near(image.at(8, 40), bottomLeft));
    EXPECT_TRUE(near(image.at(56, 40), bottomRight));
}

TEST_F(JpegEncoder, WidthTwoReadsSixBytesOfEachEightByteRow) {
    // frameStride(2) is 8: two padding bytes after the six pixel bytes of
    // every row. Whatever they hold must not change the image.
    const std::int32_t height = 16;
    ASSERT_EQ(frameStride(2), 8);
    // Fills the whole buffer with the padding value first and then overwrites six bytes a row, so
    // only bytes beyond the pixels differ between two fills.
    auto makeFrame = [&](std::uint8_t padding, std::int32_t stride) {
        Bytes bytes(static_cast<std::size_t>(stride) * height, padding);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t i = 0; i < 6; ++i) {
                // The largest value is 15 × 16 + 5 = 245, so nothing wraps in a byte and the
                // brightness rises steadily down the rows.
                bytes[static_cast<std::size_t>(y) * stride + i] =
                    static_cast<std::uint8_t>(y * 16 + i);
            }
        }
        return bytes;
    };
    Bytes zeros = makeFrame(0x00, 8);
    Bytes ones = makeFrame(0xFF, 8);
    // A stride of 6 leaves no padding at all, which shows that the encoder steps by the given
    // stride and not by one it works out itself.
    Bytes tight = makeFrame(0x00, 6);
    const Bytes fromZeros = encodeJpeg(FrameBuffer{zeros.data(), 2, height, 8}, 84);
    const Bytes fromOnes = encodeJpeg(FrameBuffer{ones.data(), 2, height, 8}, 84);
    const Bytes fromTight = encodeJpeg(FrameBuffer{tight.data(), 2, height, 6}, 84);
    EXPECT_EQ(fromZeros, fromOnes) << "the padding bytes reached the image";
    EXPECT_EQ(fromZeros, fromTight);

    // Equal output could still be equally wrong, so the picture is decoded too. Green was 17 in
    // row 1 and is 225 in row 14, far more than the 40 levels of difference asked for below.
    const auto image = decodeJpegForTest(fromZeros);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, height);
    // Rows get brighter from top to bottom, as in the buffer.
    EXPECT_LT(image.at(0, 1)[1] + 40, image.at(0, height - 2)[1]);
}

TEST_F(JpegEncoder, CopyHoldsTheBytesTheCallbackSees) {
    FrameStorage storage(32, 16);
    const FrameBuffer frame = storage.view();
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            setPixel(frame, x, y, {static_cast<std::uint8_t>(x * 8), 100, 30});
        }
    }
    Bytes seen;
    int calls = 0;
    // The callback has to get the entire image in one call; assign would otherwise keep just the
    // last piece.
    encodeJpeg(frame, kJpegQualityReplay, [&](const std::uint8_t* bytes, std::uint32_t length) {
        ++calls;
        seen.assign(bytes, bytes + length);
    });
    EXPECT_EQ(calls, 1);
    // The overload that returns a vector must give the same bytes as the callback saw.
    EXPECT_EQ(seen, encodeJpeg(frame, kJpegQualityReplay));
    ASSERT_GE(seen.size(), 4u);
    // FF D8 opens a JPEG and FF D9 closes it, so the length covers the image from its first marker
    // to its last.
    EXPECT_EQ(seen[0], 0xFF);
    EXPECT_EQ(seen[1], 0xD8);
    EXPECT_EQ(seen[seen.size() - 2], 0xFF);
    EXPECT_EQ(seen[seen.size() - 1], 0xD9);
}

TEST_F(JpegEncoder, FailureOfTheConsumerPassesOn) {
    FrameStorage storage(16, 16);
    try {
        // The consumer throws from inside the encoder's callback. The Failure has to come out with
        // its message unchanged, not replaced by one of the encoder's own.
        encodeJpeg(storage.view(), 84, [](const std::uint8_t*, std::uint32_t) {
            fail(L"Ошибка записи AVI. Проверьте свободное место.");
        });
        // Reached only when nothing was thrown; FAIL records the error and returns, it does not
        // throw into the catch below.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Ошибка записи AVI. Проверьте свободное место.");
    }
}

TEST_F(JpegEncoder, FrameWithoutPixelsIsAMediaFailure) {
    try {
        // Size and stride are valid, so the null pixel pointer is the only thing wrong with this
        // frame.
        encodeJpeg(FrameBuffer{nullptr, 16, 16, frameStride(16)}, 84,
                   [](const std::uint8_t*, std::uint32_t) { FAIL() << "bytes for no pixels"; });
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        // Only the text up to the start of the hex code is compared; the code itself is left open.
        const std::wstring prefix = std::wstring(kMessageJpegMedia) + L" (0x";
        EXPECT_EQ(failure.message.substr(0, prefix.size()), prefix);
    }
}

}  // namespace
}  // namespace zelk
