// The pill's pictures against golden PNG files in tests/overlays/golden.
//
// When the design changes on purpose, regenerate them with
//   ZELK_UPDATE_GOLDEN=1 build/linux/tests/zelk_overlays_tests --gtest_filter='IndicatorGolden*'
// and look at the new files before committing them. Every run also leaves
// the pictures it drew in screenshots/ of the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "overlays/indicator_picture.h"
#include "overlays/indicator_placement.h"
#include "overlays/png_image.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

struct GoldenState {
    const char* name;
    IndicatorMode mode;
    double progress;
    std::int32_t barPhase;
    bool stopSign;
};

// Every mode at every size and both opacities…
constexpr GoldenState kModes[] = {
    {"starting", IndicatorMode::Starting, 0.25, -1, false},
    {"recording", IndicatorMode::Recording, 1.0, 3, false},
    {"saving", IndicatorMode::Saving, 0.5, -1, false},
    {"saved", IndicatorMode::Saved, 1.0, -1, false},
};
// …and the states in between at the default size and opacity.
constexpr GoldenState kMoments[] = {
    {"recording-resting", IndicatorMode::Recording, 1.0, -1, false},
    {"recording-stop", IndicatorMode::Recording, 1.0, 5, true},
    {"recording-growing", IndicatorMode::Recording, 0.45, -1, false},
    {"recording-bars-fading", IndicatorMode::Recording, 0.8, 0, false},
    {"saved-drawing", IndicatorMode::Saved, 0.5, -1, false},
};

// Channels may differ by this much: the platforms' sin and cos differ in the
// last bits, and the file holds straight alpha.
constexpr int kTolerance = 2;

bool updating() {
    const char* value = std::getenv("ZELK_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// Our picture beside the build's other screenshots, for a look at a failure.
void keepScreenshot(const std::string& name, const RgbaImage& image) {
    const std::filesystem::path folder =
        test::toPath(test::fromPath(ZELK_BINARY_DIR)) / "screenshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<std::uint8_t> file = encodePng(image);
    test::writeFile(test::fromPath(folder / (name + ".png")),
                    std::string(file.begin(), file.end()));
}

std::wstring goldenPath(const std::string& name) {
    return test::fromPath(test::toPath(test::fromPath(ZELK_SOURCE_DIR)) / "tests" / "overlays" /
                          "golden" / (name + ".png"));
}

void checkGolden(const GoldenState& state, std::int32_t islandScale, std::int32_t alpha) {
    const std::string name = std::string("indicator-") + state.name + "-" +
                             std::to_string(islandScale) + "-" + std::to_string(alpha);
    SCOPED_TRACE(name);
    const PixelSize size = indicatorSize(islandScale, 1.0);
    const IndicatorLook look{size.width,     size.height,    state.mode, state.progress,
                             state.barPhase, state.stopSign, alpha};
    const std::vector<std::uint8_t> pixels = renderIndicator(look);
    const RgbaImage image =
        rgbaFromPremultipliedBgra(pixels.data(), size.width, size.height, size.width * 4);
    keepScreenshot(name, image);
    const std::wstring path = goldenPath(name);
    if (updating()) {
        const std::vector<std::uint8_t> file = encodePng(image);
        ASSERT_TRUE(test::writeFile(path, std::string(file.begin(), file.end())));
        return;
    }
    const std::string file = test::readFile(path);
    ASSERT_FALSE(file.empty()) << "missing golden file; regenerate with ZELK_UPDATE_GOLDEN=1";
    const std::optional<RgbaImage> golden =
        decodePng({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    ASSERT_TRUE(golden) << "unreadable golden file";
    ASSERT_EQ(golden->width, size.width);
    ASSERT_EQ(golden->height, size.height);
    const std::vector<std::uint8_t> expected = premultipliedBgraFromRgba(*golden);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int difference = std::abs(int(pixels[i]) - int(expected[i]));
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, kTolerance) << "pixel " << worstAt / 4 % size.width << ","
                                 << worstAt / 4 / size.width << " channel " << worstAt % 4;
}

TEST(IndicatorGolden, EveryModeAtEverySizeAndOpacity) {
    for (const GoldenState& state : kModes) {
        for (const std::int32_t scale : {80, 100, 125}) {
            for (const std::int32_t alpha : {55, 95}) {
                checkGolden(state, scale, alpha);
            }
        }
    }
}

TEST(IndicatorGolden, AnimationMomentsAndHover) {
    for (const GoldenState& state : kMoments) {
        checkGolden(state, 100, 95);
    }
}

}  // namespace
}  // namespace zelk
