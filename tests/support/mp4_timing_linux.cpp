/*
 * Checks a recording's timing through ffprobe: firstFrameSeconds parses the packet timings, and
 * expectRecordingTiming compares that and the streams' figures with the wanted length.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ffprobe_linux.h"
#include "tests/support/mp4_timing_linux.h"

namespace zelk::test {

double firstFrameSeconds(const std::wstring& path) {
    // "pts,dts,duration" of the first packet.
    const std::string timings = packetTimings(path, "v:0");
    // Searches backwards from the end of the first line, so "0.0,0.0,0.033333" gives the text
    // after its second comma. Without a newline the search starts at the end of the string.
    const std::size_t comma = timings.rfind(',', timings.find('\n'));
    return comma == std::string::npos ? -1 : std::strtod(timings.c_str() + comma + 1, nullptr);
}

void expectRecordingTiming(const std::wstring& path, double seconds, int fps) {
    const ProbeResult probe = probeFile(path, false);
    ASSERT_TRUE(probe.ok) << probe.output;
    const ProbedStream* video = probe.first("video");
    const ProbedStream* audio = probe.first("audio");
    ASSERT_TRUE(video && audio) << probe.output;
    EXPECT_DOUBLE_EQ(video->startTime, 0.0) << probe.output;
    EXPECT_DOUBLE_EQ(audio->startTime, 0.0) << probe.output;
    EXPECT_NEAR(video->duration, seconds, 1e-6) << probe.output;
    EXPECT_NEAR(audio->duration, seconds, 1e-6) << probe.output;
    EXPECT_NEAR(probe.duration, seconds, 1e-3) << probe.output;
    EXPECT_NEAR(firstFrameSeconds(path), 1.0 / fps, 1e-4);
    // A 2 s recording should decode to 96,000 frames, give or take 1,024.
    EXPECT_NEAR(static_cast<double>(decodedAudioFrames(path)), seconds * 48'000, 1024.0);
}

}  // namespace zelk::test
