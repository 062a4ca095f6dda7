#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio_format.h"

namespace zelk {

inline constexpr std::int32_t mixRate = 48'000;
inline constexpr std::int32_t mixChannels = 2;
// The ring never holds more than 2 s: frames further ahead of the read
// position are dropped, not queued.
inline constexpr std::int64_t mixMaxFrames = 96'000;
inline constexpr std::int64_t mixFirstCapacity = 12'000;
inline constexpr std::int32_t mixBytesPerFrame = 4;  // 16-bit stereo after drain

// 48 kHz stereo float ring into which the sources add their packets; the
// writers drain it as 16-bit PCM. Frame k lives in slot k mod capacity. Used
// on the recording thread only.
class MixBuffer {
public:
    struct Frame {
        float left = 0;
        float right = 0;
    };

    // Adds `frames` source frames laid out as `format` at 48 kHz position `pos`
    // (may be negative: the part before time zero is skipped), resampling
    // linearly. Frames outside readPos … readPos + 95 999 are dropped.
    void mixPacket(const SampleFormat& format, const void* data, std::int64_t frames,
                   std::int64_t pos);

    // Writes `count` frames as interleaved 16-bit little-endian stereo
    // (count × 4 bytes) to out, clears them and advances readPos. A ring that
    // was never written drains as silence.
    void drainTo(std::int64_t count, std::uint8_t* out);

    std::int64_t readPos() const { return readPos_; }
    std::int64_t capacity() const { return static_cast<std::int64_t>(ring_.size()); }

private:
    void grow(std::int64_t needed);

    std::vector<Frame> ring_;
    std::int64_t readPos_ = 0;
};

// The writers' conversion: count frames (count × 4 bytes of 16-bit stereo PCM),
// advancing the read position. count ≤ 0 yields nothing.
std::vector<std::uint8_t> drain(MixBuffer& mix, std::int64_t count);
void drain(MixBuffer& mix, std::int64_t count, std::uint8_t* out);

// Output frames a packet of `frames` source frames at `rate` covers on the
// 48 kHz timeline: (frames × 48 000 + rate / 2) / rate.
std::int64_t resampledLength(std::int64_t frames, std::int32_t rate);

// Where a captured packet goes on the 48 kHz timeline. packetTime and now are
// relative to the recording's time zero (100-ns units). A time stamp flagged
// as wrong, more than 0.25 s in the future or more than 1 s old is replaced by
// "the packet ends now"; a packet within 119 frames (2.5 ms) of the expected
// position nextPos is snapped to it. Updates nextPos (−1 before the first packet).
std::int64_t placePacket(std::int64_t& nextPos, std::int64_t packetTime, std::int64_t now,
                         std::int64_t frames, std::int32_t rate, bool timestampError);

}  // namespace zelk
