#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_job.h"

namespace zelk {

class FfmpegProcess;

// The export's ffmpeg arguments after the launcher's "-nostdin -loglevel
// error": no overwrite, the seek before the input, "-t" only with an end, the
// first video and (optional) first audio stream, H.264 through h264_nvenc or
// libx264 at veryfast, 1250 kbit/s 4:2:0, AAC 96 kbit/s, the index in front.
std::vector<std::wstring> ffmpegExportArguments(const EncodeRequest& request, bool useNvenc);

// How runFfmpegExport watches ffmpeg. A copy that makes progress may take as
// long as it needs; one whose output has not grown for stallMilliseconds (a
// hung driver) is terminated and counts as a failed encoder.
struct FfmpegWatchdog {
    int sliceMilliseconds = 200;
    int stallMilliseconds = 120'000;
};

// Starts ffmpeg through the launcher and waits for it in slices: true when it
// ended with exit code 0. A stall or a cancel request terminates it (false).
// While it runs, control's progress follows the output's size against what
// the range should take (unknown without an end).
bool runFfmpegExport(FfmpegProcess& process, const std::wstring& ffmpeg,
                     const EncodeRequest& request, bool useNvenc, ExportControl& control,
                     const FfmpegWatchdog& watchdog = {});

// The copy's expected size in bytes at 1250 + 96 kbit/s for the range (to
// the source's end when it has none); 0 when that length is unknown.
std::uint64_t expectedExportBytes(const EncodeRequest& request);

}  // namespace zelk
