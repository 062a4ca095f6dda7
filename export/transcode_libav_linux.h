#pragma once

#include "export/export_job.h"

namespace zelk {

// The export's own transcoder on Debian's FFmpeg libraries, with the contract
// of the Windows transcode: decodes the first video and the first
// audio stream of the source (our MJPEG/PCM AVI, our H.264/AAC MP4), drops
// what lies before the start, shifts the times by it, stops at the end or at
// the end of the streams, and writes H.264 (libx264, 1 250 000 bit/s, 4:2:0)
// with AAC at 96 kbit/s into an MP4 with its index in front. True when at
// least one video frame was written and the file was finished; on false no
// output file is left.
bool transcodeWithLibav(const EncodeRequest& request, ExportControl& control);

// The length of a media file in 100 ns as its container tells it; 0 when it
// cannot be read.
std::int64_t mediaDurationTicks(const std::wstring& path);

// The two above on the libraries themselves, reached through the platform's
// table (zelk-cli keeps them in its module).
bool transcodeOnLibav(const EncodeRequest& request, ExportControl& control);
std::int64_t mediaDurationOnLibav(const std::wstring& path);

}  // namespace zelk
