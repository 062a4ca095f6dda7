/*
 * Builds the attribute lists for the video and audio streams of an MP4 recording, for both the
 * compressed output and the raw input. The two video lists grow from one common base, so their
 * frame size, rate and pixel shape agree when the arguments do; the audio lists share the same
 * rate and channel constants. No state is kept, so the calls may come in any order.
 */
#include "encoders/mp4_media_types.h"

#include <algorithm>

namespace zelk {

namespace {

constexpr std::uint64_t guid(Mp4Guid value) {
    return static_cast<std::uint64_t>(value);
}

Mp4MediaType videoType(Mp4Guid subtype, std::int32_t width, std::int32_t height, std::int32_t fps) {
    return {
        {Mp4Attribute::MajorType, guid(Mp4Guid::MediaTypeVideo)},
        {Mp4Attribute::Subtype, guid(subtype)},
        {Mp4Attribute::FrameSize,
         packUint64(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))},
        {Mp4Attribute::FrameRate, packUint64(static_cast<std::uint32_t>(fps), 1)},
        {Mp4Attribute::PixelAspectRatio, packUint64(1, 1)},
        {Mp4Attribute::InterlaceMode, kMp4ProgressiveInterlace},
    };
}

}  // namespace

std::uint32_t mp4VideoBitRate(std::int32_t width, std::int32_t height, std::int32_t fps) {
    // Widened before the multiplication, so that a large frame size does not overflow 32 bits.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::int64_t rate = pixels * (fps == 30 ? 4 : 3);
    // 1920 × 1080 at 30 gives 8 294 400 and passes unchanged; 640 × 480 at 30 gives 1 228 800 and
    // is raised to 1 500 000.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(rate, 1'500'000, 8'500'000));
}

Mp4MediaType h264OutputType(std::int32_t width, std::int32_t height, std::int32_t fps) {
    Mp4MediaType type = videoType(Mp4Guid::VideoFormatH264, width, height, fps);
    type.push_back({Mp4Attribute::AvgBitrate, mp4VideoBitRate(width, height, fps)});
    return type;
}

Mp4MediaType nv12InputType(std::int32_t width, std::int32_t height, std::int32_t fps) {
    Mp4MediaType type = videoType(Mp4Guid::VideoFormatNv12, width, height, fps);
    // NV12 luma takes one byte per pixel and the rows carry no padding, so the stride equals the
    // width.
    type.push_back({Mp4Attribute::DefaultStride, static_cast<std::uint32_t>(width)});
    return type;
}

Mp4MediaType aacOutputType() {
    return {
        {Mp4Attribute::MajorType, guid(Mp4Guid::MediaTypeAudio)},
        {Mp4Attribute::Subtype, guid(Mp4Guid::AudioFormatAac)},
        {Mp4Attribute::AudioNumChannels, kMp4AudioChannels},
        {Mp4Attribute::AudioSamplesPerSecond, kMp4AudioRate},
        {Mp4Attribute::AudioBitsPerSample, 16},
        {Mp4Attribute::AudioAvgBytesPerSecond, kMp4AacBitRate / 8},
        // Raw AAC blocks; the MP4 sink stores the decoder configuration itself.
        {Mp4Attribute::AacPayloadType, 0},
        // AAC Profile, level 2.
        {Mp4Attribute::AacAudioProfileLevelIndication, 0x29},
    };
}

// One stereo frame takes 2 channels × 2 bytes = 4 bytes, which makes the byte rate 48 000 × 4 =
// 192 000.
Mp4MediaType pcmInputType() {
    return {
        {Mp4Attribute::MajorType, guid(Mp4Guid::MediaTypeAudio)},
        {Mp4Attribute::Subtype, guid(Mp4Guid::AudioFormatPcm)},
        {Mp4Attribute::AudioNumChannels, kMp4AudioChannels},
        {Mp4Attribute::AudioSamplesPerSecond, kMp4AudioRate},
        {Mp4Attribute::AudioBitsPerSample, 16},
        {Mp4Attribute::AudioAvgBytesPerSecond, kMp4AudioRate * kMp4AudioChannels * 2},
        {Mp4Attribute::AudioBlockAlignment, kMp4AudioChannels * 2},
    };
}

}  // namespace zelk
