#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelk {

// An 8-bit RGBA picture with straight (not premultiplied) alpha, rows top
// down without padding: what a PNG file holds.
struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A PNG file of the picture: colour type 6, 8 bits, no interlace, the image
// data in stored (uncompressed) deflate blocks. Small pictures only: no
// dependency on a compression library.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

// Reads what encodePng writes (any row filter; stored deflate blocks only).
// Empty for anything else or a damaged file (bad CRC, Adler-32 or sizes).
std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> file);

// Premultiplied BGRA (the layered window's pixels) to straight RGBA and back.
RgbaImage rgbaFromPremultipliedBgra(const std::uint8_t* bgra, std::int32_t width,
                                    std::int32_t height, std::int32_t stride);
std::vector<std::uint8_t> premultipliedBgraFromRgba(const RgbaImage& image);

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32Of(std::span<const std::uint8_t> bytes);

}  // namespace zelk
