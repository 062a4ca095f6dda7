/*
 * Encodes a generated picture, lets ffmpeg decode the file to raw RGBA on its standard output and
 * compares the bytes. This needs ffmpeg to be installed where the test runs.
 */
#include <gtest/gtest.h>

#include "overlays/png_image.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// ffmpeg, an independent PNG decoder, reads our files to the same pixels.
TEST(PngWithFfmpeg, DecodesOurFilesToTheSamePixels) {
    test::TempFolder folder;
    const std::wstring path = folder.file(L"pattern.png");
    RgbaImage image{200, 100, std::vector<std::uint8_t>(200 * 100 * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        // The values wrap modulo 256, so neighbouring bytes differ and swapped channels or shifted
        // rows would show.
        image.rgba[i] = static_cast<std::uint8_t>(i * 31 / 7);
    }
    const std::vector<std::uint8_t> file = encodePng(image);
    ASSERT_TRUE(test::writeFile(path, std::string(file.begin(), file.end())));
    const test::ProcessResult result = test::runProcess(
        {L"ffmpeg", L"-v", L"error", L"-i", path, L"-f", L"rawvideo", L"-pix_fmt", L"rgba", L"-"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The size must match first, because std::equal below reads as many bytes from the output as
    // the image holds.
    ASSERT_EQ(result.out.size(), image.rgba.size());
    EXPECT_TRUE(std::equal(image.rgba.begin(), image.rgba.end(),
                           reinterpret_cast<const std::uint8_t*>(result.out.data())));
}

}  // namespace
}  // namespace zelk
