// The parts of an MJPEG recording, alone: for FRAMES frames paced at FPS on
// the display in DISPLAY, the capture as a recording makes it (XShm read of
// the monitor, the smooth scaling to HEIGHT) and one JPEG at quality 84 of
// each frame (tjCompress2), nothing else. Prints the processor time of that
// work per frame, which bench/record_process.sh multiplies by the frames a
// recording took to get the sum of its parts.
//
//   record_parts_bench FRAMES [FPS] [HEIGHT]     (defaults: 15 fps, 720)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "encoders/jpeg_encoder.h"
#include "engine/capture/screen_capture.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace {

double threadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_parts_bench FRAMES [FPS] [HEIGHT]\n");
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    const int fps = argc > 2 ? std::atoi(argv[2]) : 15;
    zelk::Settings settings;
    settings.monitorRect = {0, 0, 1920, 1080};
    settings.height = argc > 3 ? std::atoi(argv[3]) : 720;
    settings.cursor = true;
    zelk::Session session;
    auto capture = zelk::createRecordingCapture(settings);
    double work = 0;
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * n / fps));
        const double before = threadCpu();
        zelk::grabFrame(session, *capture, settings);
        zelk::encodeJpeg(capture->frame(), zelk::kJpegQualityRecording,
                         [&bytes](const std::uint8_t*, std::uint32_t length) { bytes += length; });
        work += threadCpu() - before;
    }
    std::printf("%.6f %.0f\n", work / frames, static_cast<double>(bytes) / frames);
    return 0;
}
