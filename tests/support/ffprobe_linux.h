#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// One stream as Debian's ffprobe reports it. Numbers ffprobe leaves out
// ("N/A") stay −1.
struct ProbedStream {
    std::string codecType;  // "video", "audio"
    std::string codecName;  // "mjpeg", "pcm_s16le", "h264", "aac"
    std::int64_t width = -1;
    std::int64_t height = -1;
    std::int64_t sampleRate = -1;
    std::int64_t channels = -1;
    std::string frameRate;           // r_frame_rate, "15/1"
    std::int64_t headerFrames = -1;  // nb_frames: what the container says
    std::int64_t readFrames = -1;    // nb_read_frames: decoded while probing
    std::int64_t readPackets = -1;   // nb_read_packets: demuxed while probing
    double duration = -1;            // seconds; "N/A" for PCM in AVI, use headerFrames
    double startTime = -1;           // seconds, after the container's edit lists
};

struct ProbeResult {
    bool ok = false;     // ffprobe ran and exited with 0
    std::string output;  // everything it printed (for failure messages)
    std::string formatName;
    double duration = -1;  // of the whole file, seconds
    std::vector<ProbedStream> streams;

    // The first stream of a type ("video", "audio"), or nullptr.
    const ProbedStream* first(const std::string& codecType) const;
};

// True when ffprobe and ffmpeg can be run from this process.
bool ffmpegToolsAvailable();

// ffprobe of path; with countFrames the file is demuxed and decoded whole
// (-count_frames -count_packets) so readFrames and readPackets are filled.
ProbeResult probeFile(const std::wstring& path, bool countFrames = true);

// The time stamps and durations of every packet of one stream ("v:0",
// "a:0") as ffprobe reads them after the container's edit lists, one line
// of "pts,dts,duration" in seconds per packet; empty when ffprobe fails.
std::string packetTimings(const std::wstring& path, const std::string& stream);

struct DecodeResult {
    int exitCode = -1;
    std::string errors;  // empty for a file that decodes cleanly

    bool clean() const { return exitCode == 0 && errors.empty(); }
};

// `ffmpeg -v error -i path -f null -`: decodes every stream and reports
// whatever ffmpeg complained about.
DecodeResult decodeFile(const std::wstring& path);

// Sample frames of the first audio stream once decoded to 48 kHz stereo, or −1
// when ffmpeg fails: the real length of the sound, whatever the header says.
std::int64_t decodedAudioFrames(const std::wstring& path);

// The first audio stream decoded to 48 kHz stereo 16-bit little-endian PCM;
// false when ffmpeg fails.
bool decodeAudio(const std::wstring& path, std::string& pcm);

}  // namespace zelk::test
