/*
 * Captures a known four-colour window through GDI and compares single pixels of the result with
 * the colours expected there. The fixture shows the window at a fixed place before a test body
 * runs, and skips the test if it does not appear. The tests then build a capture directly or from
 * settings, let it take a frame and read that frame back. The last one goes through the session,
 * whose monitor change reaches the capture at the next grab.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>

#include "base/failure.h"
#include "engine/capture/capture_gdi_win32.h"
#include "engine/capture/monitors.h"
#include "engine/capture/screen_capture.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"
#include "tests/engine/pattern_window_win32.h"

namespace zelk {
namespace {

using test::PatternWindow;
using test::rgbAt;
using test::rgbOf;

const std::uint32_t kRed = rgbOf(PatternWindow::kRed);
const std::uint32_t kGreen = rgbOf(PatternWindow::kGreen);
const std::uint32_t kBlue = rgbOf(PatternWindow::kBlue);
const std::uint32_t kWhite = rgbOf(PatternWindow::kWhite);

Rect toRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

std::uint32_t at(const ScreenCapture& capture, int x, int y) {
    // Three bytes per pixel, so this holds only for 24-bit frames.
    return rgbAt(capture.frame().row(y) + x * 3);
}

class GdiCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Covers x 100 to 419 and y 100 to 355; the monitor test below repeats these limits as
        // literals.
        window_ = std::make_unique<PatternWindow>(100, 100, 320, 256);
        if (!window_->waitUntilShown()) {
            GTEST_SKIP() << "the pattern window does not show on this desktop";
        }
    }

    std::unique_ptr<PatternWindow> window_;
    Session session_;
};

TEST_F(GdiCaptureTest, SurfaceIsATopDownDibWithPaddedRows) {
    GdiSurface surface({3, 2});
    const FrameBuffer frame = surface.frame();
    // 3 pixels × 3 bytes = 9, rounded up to a multiple of 4 as DIB rows require.
    EXPECT_EQ(frame.stride, 12);
    // A GDI fill of the top row lands in the first bytes: rows run top-down.
    RECT top{0, 0, 3, 1};
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(surface.dc(), &top, brush);
    DeleteObject(brush);
    // GDI may batch drawing calls, so they have to be flushed before the bits are read directly.
    surface.flush();
    EXPECT_EQ(rgbAt(frame.row(0)), 0x010203u);
    EXPECT_EQ(rgbAt(frame.row(1)), 0u);
}

TEST_F(GdiCaptureTest, UnscaledCopyIsABlitOfTheMonitorRectangle) {
    auto capture = createScreenCapture(toRect(window_->rect()), {320, 256}, true);
    EXPECT_FALSE(capture->duplicating());
    capture->captureFrame(false, false);
    EXPECT_EQ(at(*capture, 0, 0), kRed);
    // The quadrants meet at half of 320 × 256, so these three samples touch the corner from
    // different sides and would reveal a shift of one pixel.
    EXPECT_EQ(at(*capture, 159, 127), kRed);
    EXPECT_EQ(at(*capture, 160, 127), kGreen);
    EXPECT_EQ(at(*capture, 159, 128), kBlue);
    EXPECT_EQ(at(*capture, 319, 255), kWhite);
}

class GdiScaleTest : public GdiCaptureTest, public ::testing::WithParamInterface<ScaleFilter> {};

TEST_P(GdiScaleTest, ScaledCopyKeepsTheQuadrants) {
    auto capture = createScreenCapture(toRect(window_->rect()), {160, 128}, true);
    capture->setScaleFilter(GetParam());
    capture->captureFrame(false, false);
    // The samples are the centres of the quadrants, where neither filter can mix in a neighbouring
    // colour.
    EXPECT_EQ(at(*capture, 40, 32), kRed);
    EXPECT_EQ(at(*capture, 120, 32), kGreen);
    EXPECT_EQ(at(*capture, 40, 96), kBlue);
    EXPECT_EQ(at(*capture, 120, 96), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Filters, GdiScaleTest,
                         ::testing::Values(ScaleFilter::Smooth, ScaleFilter::Fast));

// Wine's DuplicateOutput answers E_NOTIMPL: the capture of a whole monitor
// silently goes through GDI.
TEST_F(GdiCaptureTest, MonitorWithoutDuplicationIsCapturedThroughGdi) {
    const std::vector<MonitorInfo> monitors = listMonitors();
    ASSERT_FALSE(monitors.empty());
    const Rect monitor = monitors[0].rect;
    if (monitor.left > 100 || monitor.top > 100 || monitor.right < 420 || monitor.bottom < 356) {
        GTEST_SKIP() << "the pattern window is not on the first monitor";
    }
    auto capture = createScreenCapture(monitor, {monitor.width(), monitor.height()}, false);
    capture->captureFrame(false, false);
    EXPECT_FALSE(capture->duplicating());
    // Frame coordinates count from the monitor's corner, which need not be (0, 0) on the desktop.
    EXPECT_EQ(at(*capture, 100 - monitor.left, 100 - monitor.top), kRed);
    EXPECT_EQ(at(*capture, 419 - monitor.left, 355 - monitor.top), kWhite);
}

TEST_F(GdiCaptureTest, MonitorChangeLetterboxesTheNewPicture) {
    Settings settings;
    settings.cursor = false;
    settings.monitorRect = {0, 0, 1920, 1080};
    settings.height = 720;
    settings.compatibleCapture = true;
    auto capture = createRecordingCapture(settings);
    ASSERT_EQ(capture->size(), (OutputSize{1280, 720}));
    ASSERT_TRUE(grabFirstFrame(session_, *capture, settings));
    {
        // The rectangle and its flag are set under one lock, so that they change together.
        std::lock_guard<std::mutex> lock(session_.monitorLock);
        session_.newMonitorRect = toRect(window_->rect());  // 320 × 256, like 1280 × 1024
        session_.monitorChanged = true;
    }
    ASSERT_TRUE(grabFrame(session_, *capture, settings));
    // 320 × 256 scaled to a height of 720 is 900 wide, and (1280 - 900) / 2 leaves bars of 190.
    EXPECT_EQ(capture->dest(), (Placement{190, 0, 900, 720}));
    // Column 189 is the last of the left bar, and 190 + 900 = 1090 is the first of the right one.
    EXPECT_EQ(at(*capture, 189, 300), 0u);
    EXPECT_EQ(at(*capture, 1090, 300), 0u);
    EXPECT_EQ(at(*capture, 250, 50), kRed);
    EXPECT_EQ(at(*capture, 1000, 50), kGreen);
    EXPECT_EQ(at(*capture, 250, 650), kBlue);
    EXPECT_EQ(at(*capture, 1000, 650), kWhite);

    // 480 × 360 source pixels are more than this small "monitor": the mask
    // blacks all of its picture.
    settings.mask = true;
    ASSERT_TRUE(grabFrame(session_, *capture, settings));
    EXPECT_EQ(at(*capture, 190, 0), 0u);
    EXPECT_EQ(at(*capture, 1000, 650), 0u);
}

}  // namespace
}  // namespace zelk
