#pragma once

#include <string>

namespace zelk::test {

// How long the first picture of an MP4 lasts, in seconds, as ffprobe reads
// it after the edit lists; −1 when it cannot be read.
double firstFrameSeconds(const std::wstring& path);

// A finished MP4 recording of `seconds` has the timing of a plain MP4: both
// streams start at 0 (the AAC encoder's priming is not shown), the picture
// lasts exactly the recording and its first frame one frame period of
// `fps`, and the sound decodes to the recording's length (AAC ends on a
// whole frame of 1 024 samples).
void expectRecordingTiming(const std::wstring& path, double seconds, int fps = 30);

}  // namespace zelk::test
