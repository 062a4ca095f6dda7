#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// A decoded test image: 24-bit blue-green-red, top row first, rows of exactly
// width × 3 bytes.
struct DecodedImage {
    bool ok = false;
    std::string error;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(std::int32_t x, std::int32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Decodes with the platform's own decoder (TurboJPEG on Linux, the Windows
// Imaging Component on Windows), independently of the encoder under test.
DecodedImage decodeJpegForTest(const std::vector<std::uint8_t>& jpeg);

// What the platform's encoder needs on the calling thread for the life of the
// object: a multithreaded COM apartment on Windows, nothing on Linux.
class CodecThreadScope {
public:
    CodecThreadScope();
    ~CodecThreadScope();
    CodecThreadScope(const CodecThreadScope&) = delete;
    CodecThreadScope& operator=(const CodecThreadScope&) = delete;

private:
    bool initialised_ = false;
};

}  // namespace zelk::test
