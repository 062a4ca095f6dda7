/*
 * Decodes a JPEG through TurboJPEG for the tests: the header gives the size, the pixel buffer is
 * made to fit, and the image is then unpacked into it. A failing step returns early with ok still
 * false and a text in error.
 */
#include <turbojpeg.h>

#include "tests/encoders/jpeg_decode.h"

namespace zelk::test {

DecodedImage decodeJpegForTest(const std::vector<std::uint8_t>& jpeg) {
    DecodedImage image;
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr) {
        image.error = "tjInitDecompress failed";
        return image;
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        // The error text is fetched before tjDestroy, because it belongs to the decoder handle.
        image.error = std::string("header: ") + tjGetErrorStr2(decoder);
        tjDestroy(decoder);
        return image;
    }
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    if (tjDecompress2(decoder, jpeg.data(), jpeg.size(), image.pixels.data(), width, width * 3,
                      height, TJPF_BGR, TJFLAG_ACCURATEDCT) != 0) {
        image.error = std::string("decode: ") + tjGetErrorStr2(decoder);
        tjDestroy(decoder);
        return image;
    }
    tjDestroy(decoder);
    image.ok = true;
    image.width = width;
    image.height = height;
    return image;
}

CodecThreadScope::CodecThreadScope() {}
CodecThreadScope::~CodecThreadScope() {}

}  // namespace zelk::test
