/*
 * Converts pictures between raw pixels and PNG bytes without a compression library. Encoding puts
 * a filter byte before each row, wraps the rows in a zlib stream of stored blocks and writes
 * checksummed chunks. Decoding goes the other way: it walks the chunks, gathers and unwraps the
 * image data, compares its size with the header and only then undoes the row filters, which rely
 * on that size. Two further functions convert between premultiplied BGRA and the straight RGBA
 * used on the PNG side.
 */
#include "overlays/png_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zelk {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kMaxStoredBlock = 65535;

std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Length, type, data and the CRC over type and data.
void putChunk(std::vector<std::uint8_t>& out, const char type[4],
              std::span<const std::uint8_t> data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC leaves out the length field, hence the start at typeAt. It is computed before the
    // call appends anything, so the span is no longer in use when the vector grows.
    putBigEndian32(out, crc32Of(std::span(out).subspan(typeAt)));
}

// A zlib stream of stored deflate blocks.
std::vector<std::uint8_t> zlibStored(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out = {0x78, 0x01};  // CMF: deflate, 32K window; FLG: check bits
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields one final block of length 0. For
    // 70000 bytes there are two blocks, of 65535 and 4465, and only the second is marked last.
    do {
        const std::size_t length = std::min(kMaxStoredBlock, data.size() - at);
        const bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is followed by its ones' complement, both low byte first: 65535 is written as
        // FF FF 00 00.
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + at, data.begin() + at + length);
        at += length;
    } while (at < data.size());
    putBigEndian32(out, adler32Of(data));
    return out;
}

std::optional<std::vector<std::uint8_t>> unzlibStored(std::span<const std::uint8_t> stream) {
    // Six bytes are the two-byte header plus the Adler-32. The header read as a big-endian number
    // must be a multiple of 31, as 0x7801 = 30721 = 31 × 991 is, and bit 0x20 would announce a
    // preset dictionary.
    if (stream.size() < 6 || (stream[0] & 0x0F) != 8 || ((stream[0] << 8) | stream[1]) % 31 != 0 ||
        (stream[1] & 0x20) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::size_t at = 2;
    for (bool last = false; !last;) {
        if (at + 5 > stream.size() || (stream[at] & 0x06) != 0) {
            return std::nullopt;  // not a stored block
        }
        last = (stream[at] & 1) != 0;
        const std::size_t length = stream[at + 1] | (stream[at + 2] << 8);
        const std::size_t check = stream[at + 3] | (stream[at + 4] << 8);
        at += 5;
        if ((length ^ 0xFFFF) != check || at + length > stream.size()) {
            return std::nullopt;
        }
        out.insert(out.end(), stream.begin() + at, stream.begin() + at + length);
        at += length;
    }
    // Exactly the checksum must remain, so trailing bytes are refused too; testing this first
    // keeps the four-byte read inside the stream.
    if (at + 4 != stream.size() || bigEndian32(&stream[at]) != adler32Of(out)) {
        return std::nullopt;
    }
    return out;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15, the distances are 5, 5 and 0, and c wins.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters in place; false for an unknown filter type.
bool unfilter(std::span<const std::uint8_t> filtered, std::int32_t width, std::int32_t height,
              std::vector<std::uint8_t>& pixels) {
    // The input must hold height × (rowBytes + 1) bytes; decodePng checks that before the call, as
    // nothing here does.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    pixels.assign(rowBytes * height, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t filter = filtered[y * (rowBytes + 1)];
        const std::uint8_t* in = &filtered[y * (rowBytes + 1) + 1];
        std::uint8_t* row = &pixels[y * rowBytes];
        const std::uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Predictions use bytes already restored in pixels, not the filtered input: a is the
            // same channel one pixel to the left, b the one above, c the one above left. Outside
            // the picture they count as 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= 4 ? up[i - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth(a, b, c);
                    break;
                default:
                    return false;
            }
            // The cast keeps the sum modulo 256, as the filters require: 250 + 10 gives 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
    }
    return true;
}

}  // namespace

// Complementing on entry and exit lets a result be passed back in as crc to continue over more
// bytes; the default 0 starts afresh.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    crc = ~crc;
    for (const std::uint8_t byte : bytes) {
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint32_t adler32Of(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    std::vector<std::uint8_t> header;
    putBigEndian32(header, static_cast<std::uint32_t>(image.width));
    putBigEndian32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0});  // depth, RGBA, deflate, filter set 0, no interlace
    putChunk(out, "IHDR", header);

    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * image.height);
    for (std::int32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = image.rgba.begin() + y * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    putChunk(out, "IDAT", zlibStored(raw));
    putChunk(out, "IEND", {});
    return out;
}

std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> file) {
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        return std::nullopt;
    }
    RgbaImage image;
    std::vector<std::uint8_t> compressed;
    bool haveHeader = false;
    std::size_t at = 8;
    while (true) {
        if (at + 12 > file.size()) {
            return std::nullopt;
        }
        const std::uint32_t length = bigEndian32(&file[at]);
        // The test above guarantees that this subtraction cannot wrap, and comparing this way
        // avoids adding to a length read from the file, which could be close to 2^32.
        if (length > file.size() - at - 12) {
            return std::nullopt;
        }
        const auto typeAndData = file.subspan(at + 4, 4 + length);
        if (crc32Of(typeAndData) != bigEndian32(&file[at + 8 + length])) {
            return std::nullopt;
        }
        const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const auto data = typeAndData.subspan(4);
        at += 12 + length;
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 ||
                data[12] != 0) {
                return std::nullopt;
            }
            const std::uint32_t width = bigEndian32(&data[0]);
            const std::uint32_t height = bigEndian32(&data[4]);
            // With both sides at most 16384, the filtered size is at most 65537 × 16384, about
            // 1.07 billion bytes, which still fits a 32-bit size.
            if (width == 0 || height == 0 || width > 16384 || height > 16384) {
                return std::nullopt;
            }
            image.width = static_cast<std::int32_t>(width);
            image.height = static_cast<std::int32_t>(height);
            haveHeader = true;
        } else if (type == "IDAT") {
            // Image data may be split over several chunks, whose contents form one zlib stream.
            // Chunk types not named here are skipped once their CRC has matched.
            compressed.insert(compressed.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            break;
        }
    }
    if (!haveHeader) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> filtered = unzlibStored(compressed);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    if (!filtered || filtered->size() != (rowBytes + 1) * image.height ||
        !unfilter(*filtered, image.width, image.height, image.rgba)) {
        return std::nullopt;
    }
    return image;
}

RgbaImage rgbaFromPremultipliedBgra(const std::uint8_t* bgra, std::int32_t width,
                                    std::int32_t height, std::int32_t stride) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = bgra + std::size_t(y) * stride;
        std::uint8_t* out = &image.rgba[std::size_t(y) * width * 4];
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            const unsigned alpha = in[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned value = in[2 - c];
                // Adding alpha / 2 rounds to nearest: value 64 at alpha 128 gives (16320 + 64) /
                // 128 = 128. The cap covers a colour larger than its alpha, and at alpha 0 there
                // is no colour to recover.
                out[c] = alpha == 0 ? 0
                                    : static_cast<std::uint8_t>(
                                          std::min(255u, (value * 255 + alpha / 2) / alpha));
            }
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return image;
}

std::vector<std::uint8_t> premultipliedBgraFromRgba(const RgbaImage& image) {
    std::vector<std::uint8_t> bgra(image.rgba.size());
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            // The inverse, rounded to nearest: 128 at alpha 128 gives 16511 / 255 = 64. Low alpha
            // loses precision, so a round trip need not restore the exact colour.
            bgra[i + 2 - c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
        }
        bgra[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    return bgra;
}

}  // namespace zelk
