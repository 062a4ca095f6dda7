#include "base/mix_buffer.h"
#include "base/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelk {

namespace {

// Snapping window: packets that start within 2.5 ms of where the previous one
// ended are taken as contiguous, so jitter in the device's time stamps does
// not leave clicks or doubled samples.
constexpr std::int64_t snapFrames = 119;
constexpr std::int64_t futureLimit = 2'500'000;
constexpr std::int64_t ageLimit = toTicks(std::chrono::seconds(1));
// How far a time stamp may wander from where the packet is expected before
// it is believed: 20 ms later (any more, and a packet placed that much before
// its own time would arrive after the writers' lag of 62.5 ms has drained its
// place), 100 ms earlier.
constexpr std::int64_t laterLimit = 960;
constexpr std::int64_t earlierLimit = 4'800;

struct FloatSamples {
    static float read(const std::uint8_t* sample) {
        float value;
        std::memcpy(&value, sample, sizeof value);
        return value;
    }
};

// Integer PCM of any width: its little-endian bytes become the top bytes of a
// signed 32-bit value, so 16, 24 and 32 bits all map to −1 … 1.
template <int Bytes>
struct IntegerSamples {
    static float read(const std::uint8_t* sample) {
        std::uint32_t bits = 0;
        for (int i = 0; i < Bytes; ++i) {
            bits |= static_cast<std::uint32_t>(sample[i]) << (8 * (4 - Bytes + i));
        }
        return static_cast<float>(static_cast<std::int32_t>(bits)) * (1.0f / 2147483648.0f);
    }
};

// One packet being added into the ring: source layout plus the mapping of
// output frame k to the source position numerator d = (k − pos) × rate.
struct PacketView {
    const std::uint8_t* data;
    std::int64_t frames;
    std::int64_t pos;
    std::int32_t rate;
    std::int32_t stride;       // bytes per source frame
    std::int32_t rightOffset;  // bytes from channel 0 to the sample used for the right channel
};

// Adds output frames first … last (all within the ring's live window) of the packet.
template <typename Samples>
void mixRange(const PacketView& packet, MixBuffer::Frame* ring, std::int64_t capacity,
              std::int64_t first, std::int64_t last) {
    std::int64_t slot = first % capacity;
    const std::uint8_t* data = packet.data;
    const std::int64_t lastFrame = packet.frames - 1;
    if (packet.rate == mixRate) {
        // Same rate: the interpolation weight is always 0.
        const std::uint8_t* frame = data + (first - packet.pos) * packet.stride;
        for (std::int64_t k = first; k <= last; ++k) {
            ring[slot].left += Samples::read(frame);
            ring[slot].right += Samples::read(frame + packet.rightOffset);
            frame += packet.stride;
            if (++slot == capacity) {
                slot = 0;
            }
        }
        return;
    }
    const std::int64_t d = (first - packet.pos) * packet.rate;
    std::int64_t i0 = d / mixRate;
    std::int64_t remainder = d % mixRate;
    for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t i1 = std::min(i0 + 1, lastFrame);
        const std::uint8_t* frame0 = data + i0 * packet.stride;
        const std::uint8_t* frame1 = data + i1 * packet.stride;
        const float f = static_cast<float>(remainder) / static_cast<float>(mixRate);
        ring[slot].left += Samples::read(frame1) * f + (1 - f) * Samples::read(frame0);
        ring[slot].right += Samples::read(frame1 + packet.rightOffset) * f +
                            (1 - f) * Samples::read(frame0 + packet.rightOffset);
        remainder += packet.rate;
        if (remainder >= mixRate) {
            i0 += remainder / mixRate;
            remainder %= mixRate;
        }
        if (++slot == capacity) {
            slot = 0;
        }
    }
}

std::int16_t toPcm16(float value) {
    if (std::isnan(value)) {
        return 0;  // a broken driver's NaN must not become an arbitrary integer
    }
    if (value < -1.0f) {
        return -32767;
    }
    if (value > 1.0f) {
        return 32767;
    }
    return static_cast<std::int16_t>(value * 32767.0f);
}

void putPcm16(std::uint8_t* out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out[0] = static_cast<std::uint8_t>(bits & 0xFF);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

std::int64_t resampledLength(std::int64_t frames, std::int32_t rate) {
    return (frames * mixRate + rate / 2) / rate;
}

PacketPlacement placeOnTimeline(SourceTimeline& timeline, std::int64_t packetTime, std::int64_t now,
                                std::int64_t frames, std::int32_t rate, bool timestampError) {
    const bool untrusted =
        timestampError || packetTime > now + futureLimit || packetTime < now - ageLimit;
    if (untrusted) {
        packetTime = now - framesToTicks(frames, rate);  // taken to end now
    }
    const std::int64_t stamped = ticksToFrames(packetTime, mixRate);
    PacketPlacement placement;
    placement.pos = stamped;
    const std::int64_t expected = timeline.nextPos;
    if (untrusted && expected >= 0 &&
        expected + resampledLength(frames, rate) > ticksToFrames(now, mixRate) + earlierLimit) {
        // A batch of stale packets (the reader stood still for seconds)
        // would run on into the future: what has no place is left out, and
        // the timeline waits for packets it can place.
        placement.from = INT64_MAX;
        return placement;
    }
    if (expected >= 0) {
        const std::int64_t error = stamped - expected;
        if (std::abs(error) <= snapFrames) {
            placement.pos = expected;
        } else if (error > 0 && error <= laterLimit) {
            placement.pos = expected + 1;
            placement.hold = true;
        } else if (error < 0 && -error <= earlierLimit) {
            placement.pos = expected - 1;
        }
    }
    placement.from = std::max(placement.pos - (placement.hold ? 1 : 0), timeline.covered);
    timeline.nextPos = placement.pos + resampledLength(frames, rate);
    timeline.covered = std::max(timeline.covered, timeline.nextPos);
    return placement;
}

std::int64_t placePacket(std::int64_t& nextPos, std::int64_t packetTime, std::int64_t now,
                         std::int64_t frames, std::int32_t rate, bool timestampError) {
    SourceTimeline timeline{nextPos, nextPos};
    const PacketPlacement placement =
        placeOnTimeline(timeline, packetTime, now, frames, rate, timestampError);
    nextPos = timeline.nextPos;
    return placement.pos;
}

void mixPlaced(MixBuffer& mix, const SampleFormat& format, const void* data, std::int64_t frames,
               const PacketPlacement& placement) {
    if (placement.hold && placement.pos - 1 >= placement.from) {
        mix.mixFirstFrame(format, data, frames, placement.pos - 1);
    }
    mix.mixPacket(format, data, frames, placement.pos, placement.from);
}

void MixBuffer::grow(std::int64_t needed) {
    const std::int64_t old = capacity();
    std::int64_t next;
    if (old > 6'000) {
        const std::int64_t doubled = old >= 48'001 ? mixMaxFrames : old * 2;
        next = doubled >= needed ? doubled : std::min(needed, mixMaxFrames);
    } else {
        next = needed > mixFirstCapacity ? std::min(needed, mixMaxFrames) : mixFirstCapacity;
    }
    std::vector<Frame> ring(static_cast<std::size_t>(next));
    for (std::int64_t k = readPos_; k < readPos_ + old; ++k) {
        ring[static_cast<std::size_t>(k % next)] = ring_[static_cast<std::size_t>(k % old)];
    }
    ring_.swap(ring);
}

void MixBuffer::mixFirstFrame(const SampleFormat& format, const void* data, std::int64_t frames,
                              std::int64_t pos) {
    if (frames <= 0) {
        return;
    }
    // The first source frame as a packet of its own at the mixing rate: one
    // output frame, whatever the source's rate.
    SampleFormat single = format;
    single.rate = mixRate;
    mixPacket(single, data, 1, pos);
}

void MixBuffer::mixPacket(const SampleFormat& format, const void* data, std::int64_t frames,
                          std::int64_t pos, std::int64_t from) {
    if (data == nullptr || frames <= 0 || format.rate <= 0 || format.channels <= 0) {
        return;
    }
    const std::int64_t outCount = resampledLength(frames, format.rate);
    const std::int64_t skip = pos < 0 ? -pos : 0;
    if (skip >= outCount) {
        return;  // entirely before time zero
    }
    // Already drained frames and frames more than 2 s ahead are dropped.
    std::int64_t first = std::max({pos + skip, readPos_, from});
    const std::int64_t last = std::min(pos + outCount - 1, readPos_ + mixMaxFrames - 1);
    if (first > last) {
        return;
    }

    PacketView packet;
    packet.data = static_cast<const std::uint8_t*>(data);
    packet.frames = frames;
    packet.pos = pos;
    packet.rate = format.rate;
    packet.stride = format.channels * format.bytesPerSample;
    // Front left and right only; a mono source feeds both.
    packet.rightOffset = format.channels > 1 ? format.bytesPerSample : 0;

    while (first <= last) {
        if (first - readPos_ >= capacity()) {
            grow(first - readPos_ + 1);
        }
        // Frames up to the end of the live window fit without growing again.
        const std::int64_t chunkLast = std::min(last, readPos_ + capacity() - 1);
        Frame* ring = ring_.data();
        const std::int64_t size = capacity();
        if (format.isFloat) {
            mixRange<FloatSamples>(packet, ring, size, first, chunkLast);
        } else if (format.bytesPerSample == 2) {
            mixRange<IntegerSamples<2>>(packet, ring, size, first, chunkLast);
        } else if (format.bytesPerSample == 3) {
            mixRange<IntegerSamples<3>>(packet, ring, size, first, chunkLast);
        } else {
            mixRange<IntegerSamples<4>>(packet, ring, size, first, chunkLast);
        }
        first = chunkLast + 1;
    }
}

void MixBuffer::drainTo(std::int64_t count, std::uint8_t* out) {
    if (count <= 0) {
        return;
    }
    if (ring_.empty()) {
        std::memset(out, 0, static_cast<std::size_t>(count) * mixBytesPerFrame);
        readPos_ += count;
        return;
    }
    const std::int64_t size = capacity();
    std::int64_t slot = readPos_ % size;
    for (std::int64_t i = 0; i < count; ++i) {
        Frame& frame = ring_[static_cast<std::size_t>(slot)];
        putPcm16(out, toPcm16(frame.left));
        putPcm16(out + 2, toPcm16(frame.right));
        frame = Frame{};
        out += mixBytesPerFrame;
        if (++slot == size) {
            slot = 0;
        }
    }
    readPos_ += count;
}

void drain(MixBuffer& mix, std::int64_t count, std::uint8_t* out) {
    mix.drainTo(count, out);
}

std::vector<std::uint8_t> drain(MixBuffer& mix, std::int64_t count) {
    std::vector<std::uint8_t> pcm(count > 0 ? static_cast<std::size_t>(count) * mixBytesPerFrame
                                            : 0);
    mix.drainTo(count, pcm.data());
    return pcm;
}

}  // namespace zelk
