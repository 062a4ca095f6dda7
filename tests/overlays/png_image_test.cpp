/*
 * Checks the PNG writer and reader against each other, against known checksums and against damaged
 * input. Pictures made by one formula are encoded and decoded again, so both directions have to
 * agree. The last test covers the step next to the file format, the conversion between
 * premultiplied BGRA and the straight RGBA that a PNG stores.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "overlays/png_image.h"

namespace zelk {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    // The span points into the caller's text and owns nothing; string literals, as used here, live
    // long enough.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

RgbaImage pattern(std::int32_t width, std::int32_t height) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        // The i / 13 term keeps the pattern from repeating every 256 bytes. Byte 300 is 2100 + 23
        // = 2123, stored as 75.
        image.rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    }
    return image;
}

TEST(PngChecksums, KnownValues) {
    EXPECT_EQ(crc32Of(bytesOf("123456789")), 0xCBF43926u);
    // A PNG chunk's CRC covers its type and data, so this is the CRC that ends every file with an
    // empty IEND chunk.
    EXPECT_EQ(crc32Of(bytesOf("IEND")), 0xAE426082u);
    EXPECT_EQ(adler32Of(bytesOf("Wikipedia")), 0x11E60398u);
}

TEST(Png, RoundTripsSmallAndMultiBlockPictures) {
    // 200 × 100 RGBA is more than one stored deflate block (65 535 bytes).
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{64, 30}, std::pair{200, 100}}) {
        const RgbaImage image = pattern(w, h);
        const std::vector<std::uint8_t> file = encodePng(image);
        const std::optional<RgbaImage> back = decodePng(file);
        // Stops here on failure, since the lines below dereference the optional.
        ASSERT_TRUE(back) << w << "x" << h;
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, h);
        EXPECT_EQ(back->rgba, image.rgba);
    }
}

TEST(Png, DamagedFilesAreRefused) {
    const std::vector<std::uint8_t> file = encodePng(pattern(8, 8));
    // Every single flipped byte after the signature breaks a CRC, a length or
    // the Adler-32; none may decode to a picture.
    for (std::size_t i = 8; i < file.size(); ++i) {
        std::vector<std::uint8_t> damaged = file;
        damaged[i] ^= 0x40;
        EXPECT_FALSE(decodePng(damaged)) << "byte " << i;
    }
    // Cuts at 0, 7, 14 and so on, which includes an empty file and one that ends inside the
    // signature.
    for (std::size_t size = 0; size < file.size(); size += 7) {
        EXPECT_FALSE(decodePng(std::span(file).first(size))) << "cut at " << size;
    }
}

TEST(Png, PremultipliedPixelsSurviveTheStraightAlphaFile) {
    // Premultiplied BGRA → straight RGBA → premultiplied again is off by at
    // most one step per channel.
    std::vector<std::uint8_t> bgra;
    for (int alpha : {0, 1, 2, 17, 128, 140, 254, 255}) {
        for (int value = 0; value <= alpha; value += std::max(1, alpha / 9)) {
            // Premultiplied colours may not exceed alpha, and all three stay within it: for alpha
            // 17 and value 5 the bytes are 5, 12, 2, 17. Alpha 0 yields a single pixel of zeros.
            bgra.insert(bgra.end(), {std::uint8_t(value), std::uint8_t(alpha - value),
                                     std::uint8_t(value / 2), std::uint8_t(alpha)});
        }
    }
    const std::int32_t width = static_cast<std::int32_t>(bgra.size() / 4);
    // The pixels form one row, so the stride is simply width × 4 bytes.
    const RgbaImage straight = rgbaFromPremultipliedBgra(bgra.data(), width, 1, width * 4);
    const std::vector<std::uint8_t> again = premultipliedBgraFromRgba(straight);
    ASSERT_EQ(again.size(), bgra.size());
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        EXPECT_NEAR(again[i], bgra[i], 1) << "byte " << i;
    }
}

}  // namespace
}  // namespace zelk
