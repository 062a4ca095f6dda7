#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// The four media types of an MP4 recording, described without the platform:
// the Windows writer turns each entry into one media-type attribute setter,
// the libav writer reads the numbers it needs, and test fakes compare what
// they were given with these lists.
enum class Mp4Attribute {
    MajorType,                       // GUID
    Subtype,                         // GUID
    FrameSize,                       // UINT64: width in the high 32 bits, height in the low
    FrameRate,                       // UINT64: numerator high, denominator low
    PixelAspectRatio,                // UINT64: numerator high, denominator low
    InterlaceMode,                   // UINT32
    AvgBitrate,                      // UINT32, bits per second
    DefaultStride,                   // UINT32
    AudioNumChannels,                // UINT32
    AudioSamplesPerSecond,           // UINT32
    AudioBitsPerSample,              // UINT32
    AudioAvgBytesPerSecond,          // UINT32
    AacPayloadType,                  // UINT32
    AacAudioProfileLevelIndication,  // UINT32
    AudioBlockAlignment,             // UINT32
};

// Values of the two GUID attributes.
enum class Mp4Guid : std::uint64_t {
    MediaTypeVideo,
    MediaTypeAudio,
    VideoFormatH264,
    VideoFormatNv12,
    AudioFormatAac,
    AudioFormatPcm,
};

struct Mp4AttributeValue {
    Mp4Attribute attribute;
    std::uint64_t value;  // an Mp4Guid for the GUID attributes

    bool operator==(const Mp4AttributeValue&) const = default;
};

using Mp4MediaType = std::vector<Mp4AttributeValue>;

constexpr std::int32_t kMp4AudioRate = 48'000;
constexpr std::int32_t kMp4AudioChannels = 2;
constexpr std::int32_t kMp4AacBitRate = 128'000;
constexpr std::uint32_t kMp4ProgressiveInterlace = 2;

// The fragments libavformat writes for a recording (the libav writer and the
// NVENC pipe's ffmpeg): a "moov" without samples, held back until the first
// fragment is cut so that its edit lists say where each track's media starts
// (the AAC encoder's priming is not shown), and a fragment at least every
// second, each addressed from its own "moof", with no index at the end.
constexpr const char* kMp4FragmentFlags = "+empty_moov+delay_moov+default_base_moof+skip_trailer";
constexpr const char* kMp4FragmentMicroseconds = "1000000";

// W × H × 4 bits per second at 30 frames per second, W × H × 3 at any other
// rate, kept within 1 500 000 … 8 500 000.
std::uint32_t mp4VideoBitRate(std::int32_t width, std::int32_t height, std::int32_t fps);

constexpr std::uint64_t packUint64(std::uint32_t high, std::uint32_t low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

Mp4MediaType h264OutputType(std::int32_t width, std::int32_t height, std::int32_t fps);
Mp4MediaType nv12InputType(std::int32_t width, std::int32_t height, std::int32_t fps);
Mp4MediaType aacOutputType();
Mp4MediaType pcmInputType();

}  // namespace zelk
