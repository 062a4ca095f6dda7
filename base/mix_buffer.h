#pragma once

#include <cstdint>
#include <climits>
#include <vector>

#include "base/audio_format.h"

namespace zelk {

inline constexpr std::int32_t mixRate = 48'000;
inline constexpr std::int32_t mixChannels = 2;
// The ring never holds more than 2 s: frames further ahead of the read
// position are dropped, not queued.
inline constexpr std::int64_t mixMaxFrames = 96'000;
inline constexpr std::int64_t mixFirstCapacity = 12'000;
inline constexpr std::int32_t mixBytesPerFrame = 4;  // 16-bit stereo after drain

// The writers take the sound 62.5 ms behind the pictures (in 100-ns units and
// in 48 kHz frames): the devices hand their packets over 10 to 30 ms after
// the fact, and a packet must be mixed before its place is drained.
inline constexpr std::int64_t kAudioLag = 625'000;
inline constexpr std::int64_t kAudioLagFrames = 3'000;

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
    // Output frames before `from` are left out as well.
    void mixPacket(const SampleFormat& format, const void* data, std::int64_t frames,
                   std::int64_t pos, std::int64_t from = INT64_MIN);

    // Adds only the first of the packet's frames, at pos: the frame a
    // placement repeats to stretch the sound by one frame.
    void mixFirstFrame(const SampleFormat& format, const void* data, std::int64_t frames,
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

// Where a packet's frames go on the 48 kHz timeline of a source.
struct PacketPlacement {
    std::int64_t pos = 0;  // position of the packet's first frame
    // Frames before this position are left out: the source has covered them
    // already, and adding them again would sum the sound twice.
    std::int64_t from = 0;
    // Frame pos − 1 repeats the packet's first frame: a one-frame stretch
    // instead of a frame of silence.
    bool hold = false;
};

// What the placement remembers of one source between its packets.
struct SourceTimeline {
    std::int64_t nextPos = -1;  // where the next packet is expected; −1 before the first
    std::int64_t covered = -1;  // end of everything placed so far
};

// Where a captured packet goes on the 48 kHz timeline. packetTime and now are
// relative to the recording's time zero (100-ns units). A time stamp flagged
// as wrong, more than 0.25 s in the future or more than 1 s old is replaced by
// "the packet ends now"; a packet within 119 frames (2.5 ms) of the expected
// position is snapped to it.
//
// A capture device delivers its sound without gaps, so time stamps that
// wander further than that (jitter, a position that jumps, a device clock
// that runs a little fast or slow against the system's) do not move the
// packet there at once, which would leave a hole or add it over the previous
// one: the packet stays contiguous and moves one frame toward its time stamp
// (a frame repeated or left out). Only a stamp more than 20 ms later (the
// device lost sound, or delivered none while it was silent) or 100 ms earlier
// than expected places the packet at its stamp; even then nothing is placed
// over frames the source has covered already.
PacketPlacement placeOnTimeline(SourceTimeline& timeline, std::int64_t packetTime, std::int64_t now,
                                std::int64_t frames, std::int32_t rate, bool timestampError);

// placeOnTimeline for a source that only remembers its expected position
// (−1 before the first packet); returns the packet's position.
std::int64_t placePacket(std::int64_t& nextPos, std::int64_t packetTime, std::int64_t now,
                         std::int64_t frames, std::int32_t rate, bool timestampError);

// Mixes a packet where placeOnTimeline put it.
void mixPlaced(MixBuffer& mix, const SampleFormat& format, const void* data, std::int64_t frames,
               const PacketPlacement& placement);

}  // namespace zelk
